import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { useUser } from '../user/UserProvider';
import { MainButton } from '../dialogs/DialogForm';
import { AccountDialog, SIGN_IN_AGAIN, useReauthentication } from './AccountDialog';
import { EmailField, PasswordField } from './fields';

export function DeleteAccountDialog({ onClose }: { onClose: () => void }) {
  const { deleteUser } = useUser();
  const message = useMessage();
  const reauthenticate = useReauthentication('メールアドレスかパスワードが間違っています。入力内容をご確認ください。');
  const [step, setStep] = useState<'getCredential' | 'confirmDelete'>('getCredential');
  // Only marked when invalid: re-authentication always uses the signed-in account's own address.
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');

  // On success the account is signed out and the whole screen, this dialog included, goes.
  async function handleDelete() {
    message?.setLoading({ key: 'delete-user', title: 'アカウント削除中' });
    try {
      const { isLoggedIn } = await deleteUser();
      if (!isLoggedIn) throw new Error('no user');
      message?.setMessage({ severity: Severity.Success, title: 'アカウントの削除が完了しました。' });
    } catch {
      message?.setMessage({ severity: Severity.Error, title: SIGN_IN_AGAIN });
    } finally {
      message?.clearMessage('delete-user');
    }
  }

  return (
    <AccountDialog step={step} onClose={onClose}>
      {step === 'getCredential' ? (
        <>
          <Typography variant="h6" component="h2">
            ユーザー情報確認
          </Typography>
          <Typography>現在のメールアドレスとパスワードを入力してください。</Typography>
          <EmailField label="メールアドレス" value={email} onChange={setEmail} />
          <PasswordField label="パスワード" value={password} onChange={setPassword} />
          <MainButton variant="contained" onClick={() => reauthenticate(password, () => setStep('confirmDelete'))}>
            OK
          </MainButton>
          <Button onClick={onClose}>キャンセル</Button>
        </>
      ) : (
        <>
          <Typography>アカウントを削除します。よろしいですか？</Typography>
          <Button variant="contained" color="error" onClick={handleDelete}>
            削除
          </Button>
          <Button onClick={onClose}>キャンセル</Button>
        </>
      )}
    </AccountDialog>
  );
}
