import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import TextField from '@mui/material/TextField';
import { DialogForm, MainButton } from '../dialogs/DialogForm';

interface Props {
  open: boolean;
  text: string;
  onTextChange: (text: string) => void;
  /** "キャンセル": the caller also puts the text back. */
  onCancel: () => void;
  /** A click beside the dialog or Escape: the caller only closes it, keeping the text. */
  onDismiss: () => void;
  onSave: () => void;
}

export function RenameKeyDialog({ open, text, onTextChange, onCancel, onDismiss, onSave }: Props) {
  return (
    <Dialog open={open} onClose={onDismiss} fullWidth>
      <DialogForm>
        <DialogTitle>カギの名前の編集</DialogTitle>
        <DialogContent>
          <TextField
            variant="standard"
            fullWidth
            margin="dense"
            label="カギの名前"
            value={text}
            onChange={(event) => onTextChange(event.target.value)}
            slotProps={{ htmlInput: { autoCapitalize: 'off', autoCorrect: 'off' } }}
          />
        </DialogContent>
        <DialogActions>
          <Button onClick={onCancel}>キャンセル</Button>
          <MainButton variant="outlined" onClick={onSave}>
            保存
          </MainButton>
        </DialogActions>
      </DialogForm>
    </Dialog>
  );
}
