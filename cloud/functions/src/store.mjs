import fs from 'node:fs';
import path from 'node:path';

const FILE_NAME = 'directory.json';
const FORMAT_VERSION = 1;

function emptyDirectory() {
  return {
    version: FORMAT_VERSION,
    accounts: {},
    organizations: {},
    originalKeyAddresses: {},
    sendingKeyAddresses: {},
    sharedKeyAddresses: {},
    links: {},
  };
}

// The whole directory lives in one JSON file. Each change is made on a copy and written to a temp
// file that replaces the old one by rename, so a refused call or a crash mid-write leaves the last
// good state both on disk and in memory.
export class DirectoryStore {
  #file;
  #data;

  constructor(dataDir) {
    fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
    this.#file = path.join(dataDir, FILE_NAME);
    this.#data = load(this.#file);
  }

  get data() {
    return this.#data;
  }

  update(change) {
    const draft = structuredClone(this.#data);
    const result = change(draft);
    writeAtomically(this.#file, `${JSON.stringify(draft, null, 2)}\n`);
    this.#data = draft;
    return result;
  }
}

function load(file) {
  let text;
  try {
    text = fs.readFileSync(file, 'utf8');
  } catch (error) {
    if (error.code === 'ENOENT') return emptyDirectory();
    throw error;
  }
  // A file that cannot be read as a directory is refused rather than replaced: starting empty
  // would overwrite it with the first change.
  const data = JSON.parse(text);
  if (data?.version !== FORMAT_VERSION) {
    throw new Error(`${file}: not a directory file of version ${FORMAT_VERSION}`);
  }
  return { ...emptyDirectory(), ...data };
}

function writeAtomically(file, text) {
  const temp = `${file}.${process.pid}.tmp`;
  const fd = fs.openSync(temp, 'w', 0o600);
  try {
    fs.writeFileSync(fd, text);
    fs.fsyncSync(fd);
  } finally {
    fs.closeSync(fd);
  }
  fs.renameSync(temp, file);
}
