import ShareIcon from '@mui/icons-material/Share';
import IconButton from '@mui/material/IconButton';
import { useEffect, useRef, useState } from 'react';
import type { OriginalKeyAddress } from '../cloud/callables';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { confirm } from '../shell/dialog';
import { ActionsMenu, PanelAlert, PanelCaption, PanelHeader, PanelValue } from './panelParts';
import { RenameKeyDialog } from './RenameKeyDialog';
import { useShowShareLink } from './ShareLinkDialogHost';
import { useKeyAddress } from './useKeyAddress';
import { useKeyPresence } from './useKeyPresence';

interface Props {
  initialKad: OriginalKeyAddress;
  /** Reloads the host's list of own entries; resolves when that is done. */
  handleUpdate: () => Promise<void>;
}

const ignore = () => {};

/**
 * One of the user's own published entries: rename it, share it by link, make a new link. It needs
 * a `ShareLinkDialogHost` around it, which shows the share dialog.
 */
export function OriginalKeyAddressDetail({ initialKad: kad, handleUpdate }: Props) {
  const { updateOriginalKeyAddress, createSendingKeyAddress } = useKeyAddress();
  const message = useMessage();
  const keyMissing = useKeyPresence(kad.keyId) === 'missing';
  const showShareLink = useShowShareLink();

  const [renameText, setRenameText] = useState(kad.label);
  const [renameOpen, setRenameOpen] = useState(false);
  // A rename ends after the host's reload, by which time the entry passed in may be a newer one.
  const currentLabel = useRef(kad.label);
  useEffect(() => {
    currentLabel.current = kad.label;
    setRenameText(kad.label);
  }, [kad.label]);

  async function rename() {
    setRenameOpen(false);
    message?.setLoading({ key: 'kad-update-update', title: '更新中...' });
    try {
      await updateOriginalKeyAddress(kad.id, null, renameText);
      await handleUpdate();
    } catch {
      message?.setMessage({ severity: Severity.Error, title: '更新に失敗しました' });
    } finally {
      setRenameText(currentLabel.current);
      message?.clearMessage('kad-update-update');
    }
  }

  async function share() {
    if (kad.latestSendingId !== null) {
      showShareLink(kad.latestSendingId);
      return;
    }
    try {
      showShareLink(await createSendingKeyAddress(kad.id));
    } catch {
      message?.setMessage({ severity: Severity.Error, title: '共有リンクの発行に失敗しました。' });
      return;
    }
    // The list learns the new latestSendingId meanwhile; the host keeps the dialog open through it.
    handleUpdate().catch(ignore);
  }

  async function makeNewLink() {
    const confirmed = await confirm('今まで使っていた共有リンクが使えなくなります', {
      title: '受取人情報の共有リンクを再生成しますか？',
      kind: 'warning',
    }).catch(() => false);
    if (!confirmed) return;
    message?.setLoading({ key: 'createSendingKeyAddress', title: '受取人情報のリンクを生成中...' });
    try {
      await createSendingKeyAddress(kad.id);
      handleUpdate().catch(ignore);
    } catch {
      message?.setMessage({ severity: Severity.Error, title: '受取人情報の共有リンクの生成に失敗しました。' });
    } finally {
      message?.clearMessage('createSendingKeyAddress');
    }
  }

  return (
    <div className="flex h-full flex-col gap-2 p-2">
      <PanelHeader title={kad.label} editLabel="カギの名前を編集" onEdit={() => setRenameOpen(true)} />
      <div className="flex flex-1 flex-col gap-1">
        {keyMissing && <PanelAlert>この受取人情報は解錠用のカギが無くなっているため、使用できません。</PanelAlert>}
        <PanelCaption>所有者名</PanelCaption>
        <PanelValue>{kad.ownerName}</PanelValue>
        <PanelCaption>メールアドレス</PanelCaption>
        <PanelValue>{kad.email}</PanelValue>
      </div>
      <div className="flex flex-row justify-end">
        <IconButton aria-label="共有" disabled={keyMissing} onClick={share}>
          <ShareIcon />
        </IconButton>
        <ActionsMenu item="共有リンクを再生成" onChoose={makeNewLink} />
      </div>
      <RenameKeyDialog
        open={renameOpen}
        text={renameText}
        onTextChange={setRenameText}
        onCancel={() => {
          setRenameOpen(false);
          setRenameText(kad.label);
        }}
        onDismiss={() => setRenameOpen(false)}
        onSave={rename}
      />
    </div>
  );
}
