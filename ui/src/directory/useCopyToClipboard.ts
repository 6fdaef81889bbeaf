import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { writeText } from '../shell/clipboard';

/** Puts a text on the system clipboard and says whether that worked. */
export function useCopyToClipboard() {
  const message = useMessage();
  return async (text: string) => {
    try {
      await writeText(text);
      message?.setMessage({ severity: Severity.Success, title: 'クリップボードにコピーしました。' });
    } catch {
      message?.setMessage({ severity: Severity.Error, title: 'クリップボードへのコピーに失敗しました。' });
    }
  };
}
