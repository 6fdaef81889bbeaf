import EditIcon from '@mui/icons-material/Edit';
import IconButton from '@mui/material/IconButton';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import type { SharedKeyAddress } from '../cloud/callables';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { confirm } from '../shell/dialog';
import { EditFieldDialog, type EditableField } from './EditFieldDialog';
import { isKeyAddressValid } from './isKeyAddressValid';
import { ActionsMenu, PanelAlert, PanelCaption, PanelHeader, PanelValue } from './panelParts';
import { useKeyAddress } from './useKeyAddress';

interface Props {
  initialKad: SharedKeyAddress;
  /** Reloads the host's list of other people's entries; resolves when that is done. */
  handleUpdate: () => Promise<void>;
}

const ignore = () => {};

/** Another person's entry in the recipient list: edit its display name and memo, delete it. */
export function SharedKeyAddressDetail({ initialKad: kad, handleUpdate }: Props) {
  const { updateKeyAddress, deleteKeyAddressByID } = useKeyAddress();
  const message = useMessage();
  const [editing, setEditing] = useState<EditableField | null>(null);
  const closeEditing = () => setEditing(null);

  async function update(edited: SharedKeyAddress) {
    const key = `address-update-${kad.sharedKeyAddressId}`;
    message?.setLoading({ key, title: '受取人情報の更新中' });
    try {
      await updateKeyAddress(kad.sharedKeyAddressId, edited.displayName, edited.description);
      closeEditing();
      handleUpdate().catch(ignore);
    } catch {
      message?.setMessage({ severity: Severity.Error, title: '受取人情報の更新に失敗しました' });
    } finally {
      message?.clearMessage(key);
    }
  }

  async function remove() {
    const confirmed = await confirm('一度削除すると復元できません。', {
      title: '削除しますか？',
      kind: 'warning',
    }).catch(() => false);
    if (!confirmed) return;
    message?.setLoading({ key: 'address-delete', title: 'アドレスの削除中' });
    try {
      await deleteKeyAddressByID(kad.sharedKeyAddressId);
      handleUpdate().catch(ignore);
    } catch {
      message?.setMessage({ severity: Severity.Error, title: 'アドレスの削除に失敗しました' });
    } finally {
      message?.clearMessage('address-delete');
    }
  }

  const editDialog = (field: EditableField, label: string, rows: number) => (
    <EditFieldDialog
      open={editing === field}
      kad={kad}
      editTargetProperty={field}
      label={label}
      inputFieldMinimalRows={rows}
      onCancel={closeEditing}
      update={update}
    />
  );

  return (
    <div className="flex h-full flex-col gap-2 p-2">
      <PanelHeader title={kad.displayName} editLabel="表示名を編集" onEdit={() => setEditing('displayName')} />
      <div className="flex flex-1 flex-col gap-1 overflow-y-auto">
        {!isKeyAddressValid(kad) && <PanelAlert>この受取人情報は有効期限が切れているため、使用できません。</PanelAlert>}
        <PanelCaption>所有者名</PanelCaption>
        <PanelValue>{kad.ownerName}</PanelValue>
        <PanelCaption>メールアドレス</PanelCaption>
        <PanelValue>{kad.email}</PanelValue>
        <div className="flex flex-row items-center">
          <PanelCaption>メモ</PanelCaption>
          <IconButton aria-label="メモを編集" size="small" onClick={() => setEditing('description')}>
            <EditIcon fontSize="small" />
          </IconButton>
        </div>
        <PanelValue>{kad.description}</PanelValue>
      </div>
      <div className="flex flex-row justify-end">
        <ActionsMenu item={<Typography color="error">削除</Typography>} onChoose={remove} />
      </div>
      {editDialog('displayName', '表示名', 1)}
      {editDialog('description', 'メモ', 3)}
    </div>
  );
}
