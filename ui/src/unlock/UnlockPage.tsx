import InfoOutlinedIcon from '@mui/icons-material/InfoOutlined';
import LockOpenIcon from '@mui/icons-material/LockOpen';
import Button from '@mui/material/Button';
import { useEffect, useRef, useState } from 'react';
import { useLocation } from 'react-router';
import { FileDropZone, type SelectedFile } from '../files/FileDropZone';
import { FileHistory } from '../files/FileHistory';
import { FilePageFrame } from '../files/FilePageFrame';
import { removeLockedExtension } from '../files/lockedExtension';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { save } from '../shell/dialog';
import { basename } from '../shell/path';
import { decryptFile } from '../commands/commands';
import { addDecryptHistory, getDecryptHistory, removeDecryptHistory, type DecryptHistoryEntry } from '../user/storage';
import { useUser } from '../user/UserProvider';
import { NO_FILE, nativePathOf, type ChosenFile } from './chosenFile';

const LOCKED_FILES = { filters: [{ name: 'VQSTファイル', extensions: ['vqst'] }] };
const FAILED = '解錠に失敗しました。';

/** The file that FileOpenHandler put into the navigation state, as a chosen file. */
function fromNavigation(state: unknown): ChosenFile {
  const filePath = (state as { filePath?: unknown } | null)?.filePath;
  return typeof filePath === 'string' ? { path: filePath, fromFileUrl: true } : NO_FILE;
}

function UnlockContent() {
  const { user } = useUser();
  const message = useMessage();
  const { state } = useLocation();
  const [chosen, setChosen] = useState(() => fromNavigation(state));
  const [shownState, setShownState] = useState(state);
  if (state !== shownState) {
    setShownState(state);
    setChosen(fromNavigation(state));
  }
  const [history, setHistory] = useState(getDecryptHistory);

  // A run reads the user and the chosen file when it needs them, not as they were at its start.
  const latest = useRef({ user, chosen });
  useEffect(() => {
    latest.current = { user, chosen };
  });

  function onSelected(selected: SelectedFile) {
    if (typeof selected === 'string') setChosen({ path: selected, fromFileUrl: false });
    else
      message?.setMessage({
        severity: Severity.Error,
        title: 'ファイルを開けませんでした。',
        subTitle: '同時に複数のファイルを解錠することはできません。',
      });
  }

  async function unlockFile() {
    try {
      const signedIn = latest.current.user;
      if (!signedIn) throw new Error('ユーザーが指定されていません');
      message?.setLoading({ key: 'decrypt', title: '解錠中' });
      const proposed = removeLockedExtension(nativePathOf(latest.current.chosen));
      const saved = await save({ defaultPath: proposed });
      if (saved === null) throw new Error('ファイルが指定されていません');
      await decryptFile({
        uid: signedIn.uid,
        targetPath: nativePathOf(latest.current.chosen),
        decryptedFilePath: saved,
      });
      message?.setMessage({ severity: Severity.Success, title: '解錠に成功しました。' });
      setChosen(NO_FILE);
      addDecryptHistory({ filePath: saved, fileName: await basename(saved) });
      setHistory(getDecryptHistory());
    } catch (failure) {
      // The page's own failures say what went wrong; the back end's and the shell's texts are
      // not shown here.
      message?.setMessage(
        failure instanceof Error
          ? { severity: Severity.Error, title: FAILED, subTitle: failure.message }
          : { severity: Severity.Error, title: FAILED },
      );
    } finally {
      message?.clearMessage('decrypt');
    }
  }

  function remove(entry: DecryptHistoryEntry) {
    removeDecryptHistory(entry);
    setHistory(getDecryptHistory());
  }

  return (
    <div className="flex h-full min-h-screen w-full flex-row">
      <div className="flex flex-1 flex-col gap-4 bg-white p-4">
        <div className="flex flex-row items-center gap-2 rounded-lg bg-[#F1F5F9] p-4 text-sm">
          <InfoOutlinedIcon sx={{ fontSize: 18 }} />
          <ul className="list-none">
            <li>相手から施錠済みファイルを受け取ったら、ここで開いて解錠します。</li>
          </ul>
        </div>
        <FileDropZone
          filePath={chosen.path}
          initialMessage="解錠するファイルを選択するか、ここにドラッグアンドドロップしてください。"
          onSelected={onSelected}
          openDialogOptions={LOCKED_FILES}
          invalidFileSelectedAlert="施錠済みファイル（VQST形式）を選択してください。"
        />
        <div className="flex justify-end">
          <Button
            variant="contained"
            disabled={chosen.path === ''}
            startIcon={<LockOpenIcon />}
            onClick={unlockFile}
            sx={{
              fontWeight: 'bold',
              color: '#ffffff',
              '&.Mui-disabled': { backgroundColor: '#9CA3AF', color: '#ffffff' },
            }}
          >
            ファイルを解錠する
          </Button>
        </div>
      </div>
      <aside className="w-1/4 overflow-y-auto bg-[#E2E8F0] p-2">
        <p className="text-sm font-bold">解錠履歴</p>
        <FileHistory entries={history} emptyText="履歴はありません。" onRemove={remove} />
      </aside>
    </div>
  );
}

/** The route "/decrypt": unlock a chosen, dropped or opened locked file. */
export function UnlockPage() {
  return (
    // What the page shows when it cannot be built is ours to choose: the words of the frame's
    // other error boxes.
    <FilePageFrame errorText="エラーが発生しました">
      <UnlockContent />
    </FilePageFrame>
  );
}
