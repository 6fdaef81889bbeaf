import LockIcon from '@mui/icons-material/Lock';
import PersonAddIcon from '@mui/icons-material/PersonAdd';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import Divider from '@mui/material/Divider';
import { useEffect, useMemo, useRef, useState } from 'react';
import { isKeyAddressValid } from '../directory/isKeyAddressValid';
import { OriginalKeyAddressDetail } from '../directory/OriginalKeyAddressDetail';
import { ShareLinkDialogHost } from '../directory/ShareLinkDialogHost';
import { SharedKeyAddressDetail } from '../directory/SharedKeyAddressDetail';
import { useKeyAddress } from '../directory/useKeyAddress';
import { FileDropZone, type SelectedFile } from '../files/FileDropZone';
import { FileHistory } from '../files/FileHistory';
import { FilePageFrame } from '../files/FilePageFrame';
import { addLockedExtension } from '../files/lockedExtension';
import { AddRecipientDialog } from './AddRecipientDialog';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { save } from '../shell/dialog';
import { basename } from '../shell/path';
import { encryptFile } from '../commands/commands';
import { addEncryptHistory, getEncryptHistory, removeEncryptHistory, type EncryptHistoryEntry } from '../user/storage';
import { idsOf, NO_RECIPIENT, resolveSelectedKad, useEntryList, type SelectedKad } from './recipients';
import { RecipientSelector } from './RecipientSelector';

const UNEXPECTED = '予期せぬエラーが発生しました。';
const LOCKED_FILES = [{ name: '施錠済ファイル', extensions: ['vqst'] }];

function Caption({ children }: { children: string }) {
  return <p className="text-sm font-bold text-gray-500">{children}</p>;
}

function NoteBox() {
  return (
    <div className="m-2 rounded-lg bg-[#F1F5F9] p-2">
      <p className="font-bold text-[rgb(55,65,81)]">アプリを使ってない方にも施錠できます</p>
      <p className="text-sm text-[#4B5563]">
        相手のアプリ導入やアカウント作成が不要です。Webブラウザ上で一時的に受取人情報を作成しその後解錠できます。
      </p>
    </div>
  );
}

function LockContent() {
  const message = useMessage();
  const { listOriginalKeyAddresses, findKeyAddresses } = useKeyAddress();
  const [ids, setIds] = useState(NO_RECIPIENT);
  const [filePath, setFilePath] = useState('');
  const [inviting, setInviting] = useState(false);
  const [own, reloadOwn] = useEntryList(listOriginalKeyAddresses);
  const [shared, reloadShared] = useEntryList(findKeyAddresses);
  const [history, setHistory] = useState(getEncryptHistory);
  const selected = useMemo(() => resolveSelectedKad(ids, own, shared), [ids, own, shared]);

  // A run reads the file and the entry when it needs them, not as they were at its start.
  const latest = useRef({ ids, filePath, selected });
  useEffect(() => {
    latest.current = { ids, filePath, selected };
  });

  function onSelected(chosen: SelectedFile) {
    if (typeof chosen === 'string') setFilePath(chosen);
    else
      message?.setMessage({
        severity: Severity.Error,
        title: 'ファイルを開けませんでした。',
        subTitle: '同時に複数のファイルを施錠することはできません。',
      });
  }

  async function lockFile() {
    try {
      const { ids, filePath } = latest.current;
      if (filePath === '' || (ids.oKadId === null && ids.kadId === null)) throw new Error(UNEXPECTED);
      const saved = await save({ defaultPath: addLockedExtension(filePath), filters: LOCKED_FILES });
      if (saved === null) throw new Error('ファイルの保存場所の指定に失敗しました。');
      const { oKad, kad } = latest.current.selected;
      const entry = kad ?? oKad;
      if (!entry) throw new Error(UNEXPECTED);
      if (kad && !isKeyAddressValid(kad)) throw new Error('受取人情報の有効期限が切れています。');
      const label = kad ? kad.displayName : (oKad?.label ?? '');
      message?.setLoading({ key: 'encrypt', title: '施錠中' });
      await encryptFile({
        publicKeyString: entry.publicKey,
        targetPath: latest.current.filePath,
        encryptedFilePath: saved,
      });
      message?.setMessage({ severity: Severity.Success, title: '施錠に成功しました。' });
      addEncryptHistory({ filePath: saved, fileName: await basename(saved), label });
      setHistory(getEncryptHistory());
    } catch (failure) {
      // The back end's and the shell's texts explain the failure; the page's own failures are
      // their own title.
      if (typeof failure === 'string')
        message?.setMessage({ severity: Severity.Error, title: '施錠に失敗しました。', subTitle: failure });
      else if (failure instanceof Error) message?.setMessage({ severity: Severity.Error, title: failure.message });
      else message?.setMessage({ severity: Severity.Error, title: '施錠に失敗しました。' });
    } finally {
      message?.clearMessage('encrypt');
    }
  }

  function remove(entry: EncryptHistoryEntry) {
    removeEncryptHistory(entry);
    setHistory(getEncryptHistory());
  }

  const selectHandler = (next: SelectedKad) => setIds(idsOf(next));
  const reloadBoth = async () => {
    await Promise.all([reloadOwn(), reloadShared()]);
  };

  return (
    <div className="flex h-full min-h-screen w-full flex-row">
      <div className="flex flex-1 flex-col gap-2 bg-white p-4">
        <Caption>受取人</Caption>
        <RecipientSelector
          selectedKad={selected}
          originalKeyAddresses={own}
          keyAddresses={shared}
          selectHandler={selectHandler}
          reloadHandler={reloadBoth}
        />
        <Caption>ファイル</Caption>
        <FileDropZone
          filePath={filePath}
          initialMessage="施錠するファイルを選択するか、ここにドラッグアンドドロップしてください。"
          onSelected={onSelected}
        />
        <div className="flex justify-end">
          <Button
            variant="contained"
            disabled={filePath === '' || (ids.oKadId === null && ids.kadId === null)}
            startIcon={<LockIcon />}
            onClick={lockFile}
            sx={{ color: '#ffffff', '&.Mui-disabled': { backgroundColor: '#9CA3AF', color: '#ffffff' } }}
          >
            ファイルを施錠する
          </Button>
        </div>
      </div>
      <aside className="flex w-1/4 flex-col gap-2 overflow-y-auto bg-[#E2E8F0] p-2">
        <Button
          fullWidth
          variant="contained"
          startIcon={<PersonAddIcon />}
          onClick={() => setInviting(true)}
          sx={{ backgroundColor: '#ffffff', color: 'rgb(55, 65, 81)', '&:hover': { backgroundColor: '#F1F5F9' } }}
        >
          受取人を追加
        </Button>
        {selected.oKad ? (
          <>
            <Divider />
            <OriginalKeyAddressDetail initialKad={selected.oKad} handleUpdate={reloadOwn} />
          </>
        ) : selected.kad ? (
          <>
            <Divider />
            <SharedKeyAddressDetail initialKad={selected.kad} handleUpdate={reloadShared} />
          </>
        ) : (
          <NoteBox />
        )}
        <p className="text-sm font-bold text-[rgb(55,65,81)]">施錠履歴</p>
        <FileHistory entries={history} emptyText="履歴はありません" onRemove={remove} />
      </aside>
      {/* Closed, the dialog drops its content: every opening starts a fresh form. */}
      <Dialog open={inviting} onClose={() => setInviting(false)}>
        <AddRecipientDialog closeHandler={() => setInviting(false)} />
      </Dialog>
    </div>
  );
}

/** The route "/": lock a chosen file for one recipient entry. */
export function LockPage() {
  return (
    <FilePageFrame errorText="受取人リストの取得に失敗しました。再度お試しください。">
      <ShareLinkDialogHost>
        <LockContent />
      </ShareLinkDialogHost>
    </FilePageFrame>
  );
}
