import Button from '@mui/material/Button';
import Checkbox from '@mui/material/Checkbox';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { openExternal } from '../routes/openExternal';
import { ExternalUrls } from '../routes/paths';
import { LOGO_URL } from '../logo';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { setStorageItem, StorageKey } from '../user/storage';
import { useUser } from '../user/UserProvider';
import { isValidEmail, isValidPassword } from '../validation';
import { emailError, INVALID_EMAIL_HINT, INVALID_PASSWORD_HINT, passwordError } from './fields';
import { LoginDialog } from './LoginDialog';

const inputClass = (invalid: boolean) =>
  `w-full max-w-md rounded border px-3 py-2 disabled:bg-gray-100 ${invalid ? 'border-red-500' : 'border-gray-300'}`;

const noAutoCorrection = { autoCapitalize: 'off', autoCorrect: 'off' } as const;

/** The whole screen while nobody is signed in: create an account, or open the sign-in dialog. */
export function SignUpPage() {
  const { signUp } = useUser();
  const message = useMessage();
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [termsAccepted, setTermsAccepted] = useState(false);
  const [busy, setBusy] = useState(false);
  const [loginOpen, setLoginOpen] = useState(false);

  const canSignUp = name !== '' && isValidEmail(email) && isValidPassword(password) && termsAccepted && !busy;

  async function handleSignUp() {
    setBusy(true);
    message?.setLoading({ key: 'link-credential', title: 'アカウント作成中' });
    try {
      await signUp(email, password);
      setStorageItem(StorageKey.ownerName, name);
      message?.setMessage({
        severity: Severity.Success,
        title: 'アカウント作成に成功しました。メールを確認してください。',
      });
    } catch {
      message?.setMessage({ severity: Severity.Error, title: 'アカウント作成に失敗しました。再度お試しください。' });
    } finally {
      setBusy(false);
      message?.clearMessage('link-credential');
    }
  }

  return (
    // Fits the 800×600 window, the hints under the fields included, so the first screen never scrolls.
    <div className="flex h-screen w-full flex-col items-center gap-4 overflow-auto px-8 py-4">
      <img src={LOGO_URL} alt="logo" height={50} width={188.9} className="self-center" />
      <div className="flex w-full flex-col items-center gap-2">
        <Typography variant="h5" component="h1">
          アカウント作成
        </Typography>
        <input
          type="text"
          placeholder="名前"
          required
          {...noAutoCorrection}
          className={inputClass(name === '')}
          value={name}
          onChange={(event) => setName(event.target.value)}
          disabled={busy}
        />
        <p className="w-full max-w-md text-xs text-gray-500">
          ヴェルクイスト上で他のユーザーに表示されます。一度設定すると変更できません。
        </p>
        <input
          type="email"
          placeholder="mail@example.com"
          required
          {...noAutoCorrection}
          className={inputClass(emailError(email))}
          value={email}
          onChange={(event) => setEmail(event.target.value)}
          disabled={busy}
        />
        {emailError(email) && <p className="w-full max-w-md text-xs text-red-500">{INVALID_EMAIL_HINT}</p>}
        <input
          type="password"
          placeholder="パスワード"
          required
          {...noAutoCorrection}
          className={inputClass(passwordError(password))}
          value={password}
          onChange={(event) => setPassword(event.target.value)}
          disabled={busy}
        />
        {passwordError(password) && <p className="w-full max-w-md text-xs text-red-500">{INVALID_PASSWORD_HINT}</p>}
        <div className="flex flex-row items-center">
          <Checkbox
            checked={termsAccepted}
            onChange={(event) => setTermsAccepted(event.target.checked)}
            slotProps={{ input: { 'aria-label': '利用規約に同意する' } }}
          />
          <Button variant="text" onClick={() => openExternal(ExternalUrls.tos)}>
            利用規約
          </Button>
          <span>に同意する</span>
        </div>
        <Button variant="contained" size="large" disabled={!canSignUp} onClick={handleSignUp}>
          アカウント作成
        </Button>
        <Button variant="text" disabled={busy} onClick={() => setLoginOpen(true)}>
          ログイン
        </Button>
        <Typography variant="caption">すでにアカウントをお持ちの場合</Typography>
      </div>
      <div className="mt-auto flex flex-row">
        <Button variant="text" size="small" color="secondary" onClick={() => openExternal(ExternalUrls.privacy)}>
          プライバシーポリシー
        </Button>
        <Button variant="text" size="small" color="secondary" onClick={() => openExternal(ExternalUrls.company)}>
          運営会社
        </Button>
      </div>
      <LoginDialog open={loginOpen} closeHandler={() => setLoginOpen(false)} />
    </div>
  );
}
