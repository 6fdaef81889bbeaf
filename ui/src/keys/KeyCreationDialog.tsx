import Dialog from '@mui/material/Dialog';
import Stack from '@mui/material/Stack';
import TextField from '@mui/material/TextField';
import Typography from '@mui/material/Typography';
import { DialogForm, MainButton } from '../dialogs/DialogForm';
import { useCreateKey } from './createKey';

/** Asks for the owner name and creates the key. The name is kept by the page, so it outlives closing. */
export function KeyCreationDialog(props: {
  open: boolean;
  onClose: () => void;
  ownerName: string;
  onOwnerNameChange: (ownerName: string) => void;
  setDetail?: (originalKeyAddressId: string) => void;
}) {
  const createKey = useCreateKey();
  return (
    <Dialog open={props.open} onClose={props.onClose}>
      <DialogForm>
        <Stack spacing={2} sx={{ p: 3 }}>
          <Typography variant="h6" component="h2">
            カギの作成
          </Typography>
          <Typography>あなたのカギを作成します。所有者名は相手に見えるもので後から変更できません。</Typography>
          <TextField
            variant="outlined"
            fullWidth
            label="所有者名"
            helperText="相手に見える名前です。後から変更できません。カギ管理用の表示名を別途あとで設定できます。"
            value={props.ownerName}
            onChange={(event) => props.onOwnerNameChange(event.target.value)}
          />
          {/* Not disabled while a creation runs: the key count refuses a second one. */}
          <MainButton
            variant="contained"
            disabled={props.ownerName === ''}
            onClick={() => createKey(props.ownerName, { setDetail: props.setDetail, close: props.onClose })}
          >
            作成
          </MainButton>
        </Stack>
      </DialogForm>
    </Dialog>
  );
}
