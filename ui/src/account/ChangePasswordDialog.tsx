import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { useUser } from '../user/UserProvider';
import { MainButton } from '../dialogs/DialogForm';
import { isValidPassword } from '../validation';
import { AccountDialog, PasswordStep, useReauthentication } from './AccountDialog';
import { PasswordField } from './fields';

export function ChangePasswordDialog({ onClose }: { onClose: () => void }) {
  const { updatePassword } = useUser();
  const message = useMessage();
  const reauthenticate = useReauthentication('パスワードが間違っています。入力内容をご確認ください。');
  const [step, setStep] = useState<'getCredential' | 'newData'>('getCredential');
  const [password, setPassword] = useState('');
  const [newPassword, setNewPassword] = useState('');

  async function handleUpdate() {
    if (!isValidPassword(newPassword)) return;
    message?.setLoading({ key: 'update-password', title: 'パスワード更新中' });
    try {
      const { isLoggedIn } = await updatePassword(newPassword);
      if (!isLoggedIn) throw new Error('no user');
      message?.setMessage({ severity: Severity.Success, title: 'パスワードの更新が完了しました。' });
      onClose();
    } catch {
      message?.setMessage({ severity: Severity.Error, title: 'パスワードの更新に失敗しました。' });
    } finally {
      message?.clearMessage('update-password');
    }
  }

  return (
    <AccountDialog step={step} onClose={onClose}>
      {step === 'getCredential' ? (
        <PasswordStep
          prompt="現在（変更前）のパスワードを入力してください。"
          password={password}
          onPasswordChange={setPassword}
          onContinue={() => reauthenticate(password, () => setStep('newData'))}
          onCancel={onClose}
        />
      ) : (
        <>
          <Typography variant="h6" component="h2">
            パスワード変更
          </Typography>
          <Typography>新しいパスワードを入力してください。</Typography>
          <PasswordField label="パスワード" value={newPassword} onChange={setNewPassword} />
          {/* The cloud service would take a shorter password, which the sign-in then refuses: the user
              would be locked out until a reset. */}
          <MainButton variant="contained" disabled={!isValidPassword(newPassword)} onClick={handleUpdate}>
            変更
          </MainButton>
        </>
      )}
    </AccountDialog>
  );
}
