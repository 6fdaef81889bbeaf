import Button from '@mui/material/Button';
import Card from '@mui/material/Card';
import Dialog from '@mui/material/Dialog';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { isCloudError } from '../cloud/backend';
import { DialogForm, MainButton } from '../dialogs/DialogForm';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { useUser } from '../user/UserProvider';
import { isValidEmail, isValidPassword } from '../validation';
import { EmailField, PasswordField } from './fields';

const WRONG_CREDENTIALS = 'パスワードかメールアドレスが誤っています';

/** The subtitle of a refused sign-in, by the cloud client's error code. */
export function loginFailureSubtitle(code: string): string {
  switch (code) {
    case 'auth/invalid-email':
    case 'auth/user-not-found':
    case 'auth/wrong-password':
    // What a project with e-mail enumeration protection answers for the two cases above.
    case 'auth/invalid-credential':
      return WRONG_CREDENTIALS;
    case 'auth/user-disabled':
      return 'このアカウントは使用できません';
    default:
      return `エラーが発生しました ${code}`;
  }
}

type View = 'login' | 'passwordReset';

/** Sign-in and password reset. Its inputs and view outlive closing, so it reopens as it was left. */
export function LoginDialog({ open, closeHandler }: { open: boolean; closeHandler: () => void }) {
  const { login, sendPasswordResetEmail } = useUser();
  const message = useMessage();
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [view, setView] = useState<View>('login');

  async function handleLogin() {
    setBusy(true);
    message?.setLoading({ key: 'login', title: 'ログイン中' });
    try {
      await login(email, password);
      message?.setMessage({ severity: Severity.Success, title: 'ログインに成功しました' });
      closeHandler();
    } catch (reason) {
      if (isCloudError(reason))
        message?.setMessage({
          severity: Severity.Error,
          title: 'ログインに失敗しました',
          subTitle: loginFailureSubtitle(reason.code),
        });
    } finally {
      setBusy(false);
      message?.clearMessage('login');
    }
  }

  async function handlePasswordReset() {
    try {
      await sendPasswordResetEmail(email);
      message?.setMessage({ severity: Severity.Info, title: 'パスワードの再設定メールを送信しました。' });
      setView('login');
    } catch {
      message?.setMessage({
        severity: Severity.Error,
        title: 'エラーが発生しました',
        subTitle: 'パスワードの再設定メールの送信に失敗しました',
      });
    }
  }

  return (
    <Dialog open={open} onClose={closeHandler}>
      <Card elevation={0}>
        <DialogForm step={view}>
          <Stack spacing={2} sx={{ p: 3 }}>
            {view === 'login' ? (
              <>
                <Typography variant="h6" component="h2">
                  ログイン
                </Typography>
                <Typography>アカウントをお持ちの方はこちらからログインしてください。</Typography>
                <EmailField label="メールアドレス" value={email} onChange={setEmail} />
                <PasswordField label="パスワード" value={password} onChange={setPassword} />
                <MainButton
                  variant="contained"
                  disabled={!isValidEmail(email) || !isValidPassword(password) || busy}
                  onClick={handleLogin}
                >
                  ログイン
                </MainButton>
                <Button variant="text" size="small" disabled={busy} onClick={() => setView('passwordReset')}>
                  パスワードを忘れた
                </Button>
              </>
            ) : (
              <>
                <Typography variant="h6" component="h2">
                  パスワードの再設定
                </Typography>
                <Typography>
                  登録したメールアドレスを入力してください。パスワードの再設定メールを送信します。入力されたメールアドレスにアカウントが存在しない場合、メールは送られません。
                </Typography>
                <EmailField label="メールアドレス" value={email} onChange={setEmail} />
                <MainButton variant="contained" disabled={!isValidEmail(email) || busy} onClick={handlePasswordReset}>
                  再設定メールを送信
                </MainButton>
                <Button variant="text" onClick={() => setView('login')}>
                  戻る
                </Button>
              </>
            )}
          </Stack>
        </DialogForm>
      </Card>
    </Dialog>
  );
}
