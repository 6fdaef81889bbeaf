import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { useKeyAddress } from '../directory/useKeyAddress';
import {
  EMAIL_NOT_VERIFIED,
  KEY_ALREADY_EXISTS,
  KeyCreationRefused,
  NO_USER,
} from '../directory/setKeyToOriginalKeyAddress';

export const CREATE_KEY = 'create-key';

const failureTitles: Record<string, string> = {
  [NO_USER]: 'ログインしてください。',
  [EMAIL_NOT_VERIFIED]: 'メールアドレスの確認が必要です。',
  [KEY_ALREADY_EXISTS]: 'カギはすでに作成されています。',
};

function failureTitle(reason: unknown): string {
  return reason instanceof KeyCreationRefused ? failureTitles[reason.message] : 'カギの作成に失敗しました。';
}

export interface CreatedKeyHandlers {
  /** Receives the new entry id, before the success message. */
  setDetail?: (originalKeyAddressId: string) => void;
  /** Called last after a success (the dialog closes). */
  close?: () => void;
}

/** Runs a key creation and reports it through the message store. */
export function useCreateKey() {
  const { setKeyToOriginalKeyAddress } = useKeyAddress();
  const message = useMessage();
  return async (ownerName: string, { setDetail, close }: CreatedKeyHandlers = {}): Promise<void> => {
    message?.setLoading({ key: CREATE_KEY, title: 'カギの作成中...' });
    try {
      const id = await setKeyToOriginalKeyAddress(ownerName);
      setDetail?.(id);
      message?.setMessage({ severity: Severity.Success, title: 'カギを作成しました。' });
      close?.();
    } catch (reason) {
      message?.setMessage({ severity: Severity.Error, title: failureTitle(reason) });
    } finally {
      message?.clearMessage(CREATE_KEY);
    }
  };
}
