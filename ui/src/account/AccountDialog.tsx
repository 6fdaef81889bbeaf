import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import Dialog from '@mui/material/Dialog';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import type { ReactNode } from 'react';
import { DialogForm, MainButton } from '../dialogs/DialogForm';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { useUser } from '../user/UserProvider';
import { PasswordField } from './fields';

/**
 * The frame of the account dialogs: shown while it exists, closed by a click beside it or Escape.
 * Each `step` starts with the focus in its first field.
 */
export function AccountDialog({ step, onClose, children }: { step: string; onClose: () => void; children: ReactNode }) {
  return (
    <Dialog open onClose={onClose}>
      <Card elevation={0}>
        <DialogForm step={step}>
          <Stack spacing={2} sx={{ p: 3 }}>
            {children}
          </Stack>
        </DialogForm>
      </Card>
    </Dialog>
  );
}

export const SIGN_IN_AGAIN = 'ユーザー情報の取得に失敗しました。再ログインしてください。';

/**
 * The first step of every account dialog: re-authenticate the signed-in account with `password`,
 * then run `next`. A refusal shows `refusedTitle` and leaves the step as it is.
 */
export function useReauthentication(refusedTitle: string) {
  const { reauthenticate } = useUser();
  const message = useMessage();
  return async (password: string, next: () => void) => {
    message?.setLoading({ key: 'check-user-info', title: 'ログイン情報確認中' });
    try {
      const { isLoggedIn } = await reauthenticate(password);
      if (isLoggedIn) next();
      else message?.setMessage({ severity: Severity.Error, title: SIGN_IN_AGAIN });
    } catch {
      message?.setMessage({ severity: Severity.Error, title: refusedTitle });
    } finally {
      message?.clearMessage('check-user-info');
    }
  };
}

/** The password step that opens the change dialogs: `prompt`, the password field, 続ける and キャンセル. */
export function PasswordStep(props: {
  prompt: string;
  password: string;
  onPasswordChange: (password: string) => void;
  onContinue: () => void;
  onCancel: () => void;
}) {
  return (
    <>
      <Typography>{props.prompt}</Typography>
      <PasswordField label="パスワード" value={props.password} onChange={props.onPasswordChange} />
      <MainButton variant="contained" onClick={props.onContinue}>
        続ける
      </MainButton>
      <Button onClick={props.onCancel}>キャンセル</Button>
    </>
  );
}
