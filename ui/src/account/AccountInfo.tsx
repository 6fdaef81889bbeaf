import EditIcon from '@mui/icons-material/Edit';
import IconButton from '@mui/material/IconButton';
import Skeleton from '@mui/material/Skeleton';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { UserStatus, useUser } from '../user/UserProvider';
import { ChangeEmailDialog } from './ChangeEmailDialog';
import { ChangePasswordDialog } from './ChangePasswordDialog';
import { MeBlock } from './MeBlock';
import { isOrganizationManaged } from './organization';

function AccountRows({ onEditEmail, onEditPassword }: { onEditEmail: () => void; onEditPassword: () => void }) {
  const { user, me, getUserStatus } = useUser();
  const managed = isOrganizationManaged(me.read());
  const verifying = getUserStatus() === UserStatus.Verifying;
  if (!user?.email) return null;
  return (
    <>
      <Typography variant="caption" color="textSecondary">
        メールアドレス
      </Typography>
      <div className="flex flex-row items-center gap-1">
        <Typography>{user.email}</Typography>
        {verifying && <Typography>（未認証）</Typography>}
        {!managed && (
          <IconButton aria-label="メールアドレスを変更" size="small" onClick={onEditEmail}>
            <EditIcon fontSize="small" />
          </IconButton>
        )}
      </div>
      {verifying && !managed && (
        <Typography variant="body2" color="textSecondary">
          確認メールが送られているので、メール内のリンクを開いて確認を済ませてください。
        </Typography>
      )}
      {!verifying && (
        <>
          <Typography variant="caption" color="textSecondary">
            パスワード
          </Typography>
          <div className="flex flex-row items-center gap-1">
            <Typography>********</Typography>
            <IconButton aria-label="パスワードを変更" size="small" onClick={onEditPassword}>
              <EditIcon fontSize="small" />
            </IconButton>
          </div>
        </>
      )}
    </>
  );
}

/** The e-mail address and password rows with their edit dialogs. */
export function AccountInfo() {
  const [changingEmail, setChangingEmail] = useState(false);
  const [changingPassword, setChangingPassword] = useState(false);
  return (
    <div className="flex flex-col gap-1">
      <MeBlock loading={<Skeleton variant="text" width={240} />}>
        <AccountRows onEditEmail={() => setChangingEmail(true)} onEditPassword={() => setChangingPassword(true)} />
      </MeBlock>
      {changingEmail && <ChangeEmailDialog onClose={() => setChangingEmail(false)} />}
      {changingPassword && <ChangePasswordDialog onClose={() => setChangingPassword(false)} />}
    </div>
  );
}
