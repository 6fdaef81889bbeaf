import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { useUser } from '../user/UserProvider';
import { isValidEmail } from '../validation';
import { MainButton } from '../dialogs/DialogForm';
import { AccountDialog, PasswordStep, useReauthentication } from './AccountDialog';
import { EmailField } from './fields';

export function ChangeEmailDialog({ onClose }: { onClose: () => void }) {
  const { updateEmail } = useUser();
  const message = useMessage();
  const reauthenticate = useReauthentication('メールアドレスかパスワードが間違っています。入力内容をご確認ください。');
  const [step, setStep] = useState<'getCredential' | 'newData'>('getCredential');
  const [password, setPassword] = useState('');
  const [newEmail, setNewEmail] = useState('');

  async function handleUpdate() {
    message?.setLoading({ key: 'updating-email', title: 'メールアドレス更新中' });
    try {
      const { isLoggedIn } = await updateEmail(newEmail);
      if (!isLoggedIn) throw new Error('no user');
      message?.setMessage({
        key: 'verification-email-sent',
        severity: Severity.Success,
        title: '新しいメールアドレスに送られた確認メールをご確認ください。',
      });
      onClose();
    } catch {
      message?.setMessage({ severity: Severity.Error, title: 'メールアドレスの更新に失敗しました。' });
    } finally {
      message?.clearMessage('updating-email');
    }
  }

  return (
    <AccountDialog step={step} onClose={onClose}>
      {step === 'getCredential' ? (
        <PasswordStep
          prompt="パスワードを入力してください。"
          password={password}
          onPasswordChange={setPassword}
          onContinue={() => reauthenticate(password, () => setStep('newData'))}
          onCancel={onClose}
        />
      ) : (
        <>
          <Typography variant="h6" component="h2">
            メールアドレス更新
          </Typography>
          <Typography>新しいメールアドレスを入力してください。</Typography>
          <EmailField label="メールアドレス" value={newEmail} onChange={setNewEmail} />
          <MainButton variant="contained" disabled={!isValidEmail(newEmail)} onClick={handleUpdate}>
            変更
          </MainButton>
        </>
      )}
    </AccountDialog>
  );
}
