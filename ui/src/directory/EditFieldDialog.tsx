import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import { useEffect, useState } from 'react';
import type { SharedKeyAddress } from '../cloud/callables';
import { DialogForm, MainButton } from '../dialogs/DialogForm';

export type EditableField = 'displayName' | 'description';

interface Props {
  open: boolean;
  kad: SharedKeyAddress;
  editTargetProperty: EditableField;
  label: string;
  inputFieldMinimalRows: number;
  onCancel: () => void;
  /** Given a copy of `kad` holding the typed text; resolves when the change is done. */
  update: (edited: SharedKeyAddress) => Promise<void>;
}

export function EditFieldDialog({
  open,
  kad,
  editTargetProperty,
  label,
  inputFieldMinimalRows,
  onCancel,
  update,
}: Props) {
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);

  // Every opening starts from the stored value, so an abandoned edit does not come back.
  useEffect(() => {
    if (open) setText(String(kad[editTargetProperty] ?? ''));
  }, [open, kad, editTargetProperty]);

  async function save() {
    setBusy(true);
    try {
      await update({ ...kad, [editTargetProperty]: text });
    } finally {
      setBusy(false);
    }
  }

  const multiline = inputFieldMinimalRows > 1;
  return (
    <Dialog open={open} onClose={onCancel} fullWidth>
      <DialogForm>
        <DialogTitle>{`${label}の編集`}</DialogTitle>
        <DialogContent>
          <TextField
            variant="standard"
            fullWidth
            margin="dense"
            label={label}
            value={text}
            disabled={busy}
            onChange={(event) => setText(event.target.value)}
            multiline={multiline}
            minRows={multiline ? inputFieldMinimalRows : undefined}
            slotProps={{ htmlInput: { autoCapitalize: 'off', autoCorrect: 'off' } }}
          />
        </DialogContent>
        <DialogActions>
          <Button disabled={busy} onClick={onCancel}>
            キャンセル
          </Button>
          <MainButton variant="outlined" disabled={busy} onClick={save}>
            保存
          </MainButton>
        </DialogActions>
      </DialogForm>
    </Dialog>
  );
}
