import InfoOutlinedIcon from '@mui/icons-material/InfoOutlined';
import Button from '@mui/material/Button';
import CircularProgress from '@mui/material/CircularProgress';
import TextField from '@mui/material/TextField';
import { useEffect, useState, type ReactNode } from 'react';
import { ErrorBoundary } from '../components/ErrorBoundary';
import { DialogForm, MainButton } from '../dialogs/DialogForm';
import { useKeyAddress } from '../directory/useKeyAddress';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { getKeyMap } from '../commands/commands';
import { useUser } from '../user/UserProvider';
import { isValidEmail } from '../validation';
import { InvitationSentDialog } from './InvitationSentDialog';

const NAME_PLACEHOLDER = 'この名前は招待メールに表示されます';
const noAutoCorrection = { autoCapitalize: 'off', autoCorrect: 'off' };

/** The owner name of this device's first key for `uid`, or "" when there is none to be had. */
async function defaultIssuerName(uid: string | undefined): Promise<string> {
  if (!uid) return '';
  try {
    const first = (await getKeyMap({ uid })).values().next().value;
    return typeof first?.ownerName === 'string' ? first.ownerName : '';
  } catch {
    return '';
  }
}

function FieldLabel({ htmlFor, children }: { htmlFor: string; children: ReactNode }) {
  return (
    <label htmlFor={htmlFor} className="text-sm font-bold">
      {children}
    </label>
  );
}

function InvitationForm({ closeHandler }: { closeHandler: () => void }) {
  const { user } = useUser();
  const { setupLink } = useKeyAddress();
  const message = useMessage();
  const [email, setEmail] = useState('');
  const [unlockerName, setUnlockerName] = useState('');
  // Loaded for the account signed in now; an entry of another account counts as not loaded.
  const [loadedIssuerName, setLoadedIssuerName] = useState<{ uid: string | undefined; name: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [invitationUrl, setInvitationUrl] = useState('');

  const uid = user?.uid;
  useEffect(() => {
    let live = true;
    void defaultIssuerName(uid).then((name) => live && setLoadedIssuerName({ uid, name }));
    return () => {
      live = false;
    };
  }, [uid]);

  if (loadedIssuerName === null || loadedIssuerName.uid !== uid)
    return (
      <div className="flex h-screen items-center justify-center">
        <CircularProgress />
      </div>
    );

  async function create(issuer: string) {
    setBusy(true);
    message?.setLoading({ key: 'link-credential', title: '作成中' });
    try {
      const url = await setupLink(issuer, email, unlockerName);
      message?.setMessage({ severity: Severity.Success, title: '作成に成功しました。' });
      setInvitationUrl(url);
      setEmail('');
    } catch {
      message?.setMessage({ severity: Severity.Error, title: '作成に失敗しました。' });
    } finally {
      setBusy(false);
      message?.clearMessage('link-credential');
    }
  }

  const issuerName = loadedIssuerName.name;
  const emailRefused = !isValidEmail(email);
  const emailMarked = email !== '' && emailRefused;
  return (
    <DialogForm>
      <div className="flex flex-col gap-3 p-4">
        <h2 className="text-lg font-bold">新しい受取人を追加</h2>
        <div className="flex flex-col gap-1">
          <FieldLabel htmlFor="email">相手のメールアドレス</FieldLabel>
          <TextField
            id="email"
            type="email"
            required
            size="small"
            placeholder="example@example.com"
            value={email}
            disabled={busy}
            error={emailMarked}
            helperText={emailMarked ? '不正なメールアドレスです。' : ''}
            onChange={(event) => setEmail(event.target.value)}
            slotProps={{ htmlInput: noAutoCorrection }}
          />
        </div>
        <div className="flex flex-col gap-1">
          <FieldLabel htmlFor="unlockerName">相手の名前（任意）</FieldLabel>
          <TextField
            id="unlockerName"
            size="small"
            placeholder={NAME_PLACEHOLDER}
            value={unlockerName}
            disabled={busy}
            onChange={(event) => setUnlockerName(event.target.value)}
          />
        </div>
        <div className="flex flex-col gap-1">
          <FieldLabel htmlFor="issuerName">あなたの名前（任意）</FieldLabel>
          <TextField
            id="issuerName"
            size="small"
            placeholder={NAME_PLACEHOLDER}
            value={issuerName}
            disabled={busy}
            onChange={(event) => setLoadedIssuerName({ uid, name: event.target.value })}
          />
        </div>
        <div className="flex justify-end">
          <MainButton variant="contained" disabled={emailRefused || busy} onClick={() => create(issuerName)}>
            作成
          </MainButton>
        </div>
        <div className="flex flex-row gap-2 rounded bg-gray-100 p-3 text-sm">
          <InfoOutlinedIcon sx={{ fontSize: 18 }} />
          <div>
            <p className="font-bold">招待メールを送信します</p>
            <ul className="list-disc pl-5">
              <li>招待が許可されると、相手の受取人情報が作成され施錠時に選択できるようになります</li>
              <li>招待の有効期間は5日間です</li>
            </ul>
          </div>
        </div>
        <InvitationSentDialog
          url={invitationUrl}
          onCloseForm={() => {
            setInvitationUrl('');
            closeHandler();
          }}
          onDismiss={() => setInvitationUrl('')}
        />
      </div>
    </DialogForm>
  );
}

/** The invitation form. The host mounts it anew on every opening, so it always starts empty. */
export function AddRecipientDialog({ closeHandler }: { closeHandler: () => void }) {
  return (
    <ErrorBoundary
      fallback={(reset) => (
        <div className="flex flex-col items-center gap-2 p-4">
          <p>サーバーとの通信に失敗しました。再度お試しください。</p>
          <Button variant="contained" onClick={reset}>
            リトライ
          </Button>
        </div>
      )}
    >
      <InvitationForm closeHandler={closeHandler} />
    </ErrorBoundary>
  );
}
