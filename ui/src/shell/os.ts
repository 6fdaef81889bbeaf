import { transport } from './invoke';

/** The operating system word the native side reports ("linux" here), "unknown" without a bridge. */
export function type(): string {
  return transport().osType;
}
