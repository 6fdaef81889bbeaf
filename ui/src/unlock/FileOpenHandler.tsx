// Placeholder until the handler for opened locked files is built; it shows nothing of its own.
export function FileOpenHandler() {
  return null;
}
