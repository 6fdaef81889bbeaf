import InfoOutlinedIcon from '@mui/icons-material/InfoOutlined';
import Button from '@mui/material/Button';
import Divider from '@mui/material/Divider';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { saveRecoveryFile } from '../user/recoveryFile';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { UserStatus, useUser } from '../user/UserProvider';
import { AccountInfo } from './AccountInfo';
import { AccountSkeleton } from './AccountSkeleton';
import { DeleteAccountDialog } from './DeleteAccountDialog';
import { MeBlock } from './MeBlock';
import { isOrganizationManaged } from './organization';

const redOutlined = { color: 'error.main', borderColor: 'error.main', fontWeight: 'bold' } as const;

function OrganizationBlock() {
  const me = useUser().me.read();
  if (!isOrganizationManaged(me)) return null;
  return (
    <div className="flex flex-col">
      <Typography variant="caption" color="textSecondary">
        組織
      </Typography>
      <Typography>{me.organizationName}</Typography>
      <Typography variant="body2" color="textSecondary">
        {me.isPayer ? 'このアカウントは組織の管理者です。' : 'このアカウントは組織によって管理されています。'}
      </Typography>
    </div>
  );
}

function DeletionBlock({ onDelete }: { onDelete: () => void }) {
  const me = useUser().me.read();
  if (isOrganizationManaged(me)) return null;
  return (
    <Button variant="contained" color="error" size="small" sx={{ fontWeight: 'bold' }} onClick={onDelete}>
      アカウント削除
    </Button>
  );
}

function useAccountActions() {
  const { resendEmailVerification, reloadUser, logout, getUserStatus } = useUser();
  const message = useMessage();
  return {
    async handleResendEmail() {
      try {
        const { isLoggedIn } = await resendEmailVerification();
        if (isLoggedIn)
          message?.setMessage({
            severity: Severity.Success,
            title: 'メールの再送が完了しました。メールを確認してください。',
          });
        else await logout();
      } catch {
        message?.setMessage({
          severity: Severity.Error,
          title: 'メールの再送に失敗しました。時間をおいて再度お試しください。',
        });
      }
    },
    async handleContinue() {
      try {
        await reloadUser();
        const status = getUserStatus();
        if (status === UserStatus.Verified)
          message?.setMessage({ severity: Severity.Success, title: 'メールアドレスの確認が完了しました' });
        else if (status === UserStatus.Verifying)
          message?.setMessage({
            severity: Severity.Warning,
            title: '確認メールが送られているので、メール内のリンクを開いて確認を済ませてください。',
          });
      } catch {
        message?.setMessage({ severity: Severity.Error, title: '情報の更新に失敗しました' });
      }
    },
    async handleLogout() {
      message?.setLoading({ key: 'logout', title: 'ログアウト中' });
      try {
        await logout();
        message?.setMessage({ severity: Severity.Success, title: 'ログアウトが完了しました' });
      } catch {
        // A failed sign-out leaves the page as it is.
      } finally {
        message?.clearMessage('logout');
      }
    },
  };
}

/** The account page: e-mail verification while unverified, the account's data and actions after. */
export function UserInfoPage() {
  const { getUserStatus, user } = useUser();
  const { handleResendEmail, handleContinue, handleLogout } = useAccountActions();
  const [deleting, setDeleting] = useState(false);
  const verifying = getUserStatus() === UserStatus.Verifying;

  // As the whole screen it scrolls by itself; in the main frame, the frame does.
  return (
    <div className={`flex flex-col items-start gap-4 p-6 ${verifying ? 'h-screen w-full overflow-auto' : ''}`}>
      {verifying && (
        <div role="alert" className="rounded-md bg-sky-100 p-4">
          <p>ご注意</p>
          <p className="text-lg">お送りした確認メールの中にあるリンクを開いてください</p>
        </div>
      )}
      <Typography variant="h5" component="h1" sx={{ fontWeight: 'bold' }}>
        あなたの情報
      </Typography>
      <AccountInfo />
      {verifying ? (
        <>
          <Divider flexItem />
          <Typography sx={{ fontWeight: 'bold' }}>メールが届いてない場合</Typography>
          <ul className="list-disc pl-6 text-gray-500">
            <li>迷惑メールフォルダに入っていないかお確かめの上、再送してください</li>
            <li>メールアドレスが誤っている場合は、鉛筆マークをクリックして修正してください</li>
          </ul>
          <Button
            variant="outlined"
            color="inherit"
            sx={{ color: 'grey.700', borderColor: 'grey.400' }}
            onClick={handleResendEmail}
          >
            確認メールを再送する
          </Button>
          <Divider flexItem />
          <Button
            variant="contained"
            color="primary"
            sx={{ fontWeight: 'bold', color: '#ffffff' }}
            onClick={handleContinue}
          >
            続行
          </Button>
          <Button variant="outlined" sx={redOutlined} onClick={handleLogout}>
            最初からやり直す
          </Button>
        </>
      ) : (
        <>
          <MeBlock loading={<AccountSkeleton />}>
            <OrganizationBlock />
          </MeBlock>
          <Typography variant="h6" component="h2">
            リカバリーファイル
          </Typography>
          <div className="flex w-full flex-row gap-2 rounded-md bg-gray-100 p-3 text-sm">
            <InfoOutlinedIcon sx={{ fontSize: 18 }} />
            <div>
              <p className="font-bold">注意</p>
              <ul className="list-disc pl-5">
                <li>PC移行時は必ずリカバリーファイルの移行も行なってください</li>
                <li>リカバリーファイルは絶対に他人に共有しないでください</li>
              </ul>
            </div>
          </div>
          <Button variant="contained" color="primary" onClick={() => saveRecoveryFile(user)}>
            リカバリーファイルを保存
          </Button>
          <Typography variant="h6" component="h2">
            アカウント
          </Typography>
          <Button variant="outlined" size="small" sx={redOutlined} onClick={handleLogout}>
            ログアウト
          </Button>
          <MeBlock loading={<AccountSkeleton />}>
            <DeletionBlock onDelete={() => setDeleting(true)} />
          </MeBlock>
          {deleting && <DeleteAccountDialog onClose={() => setDeleting(false)} />}
        </>
      )}
    </div>
  );
}
