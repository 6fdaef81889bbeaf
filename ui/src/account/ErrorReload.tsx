import Button from '@mui/material/Button';
import Typography from '@mui/material/Typography';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { useUser } from '../user/UserProvider';

/** In place of content whose account record failed to load; reloads it and shows the content again. */
export function ErrorReload({ reset }: { reset: () => void }) {
  const { refetchMe } = useUser();
  const message = useMessage();

  async function handleReload() {
    message?.setLoading({ key: 'refetch', title: '情報を取得中...' });
    try {
      await refetchMe();
      reset();
    } catch {
      message?.setMessage({ severity: Severity.Error, title: '情報の取得に失敗しました' });
    } finally {
      message?.clearMessage('refetch');
    }
  }

  return (
    <div className="flex flex-col gap-1">
      <Typography color="textSecondary">エラーが発生しました</Typography>
      <Button
        variant="outlined"
        color="inherit"
        sx={{ color: 'grey.700', borderColor: 'grey.400' }}
        onClick={handleReload}
      >
        リロード
      </Button>
    </div>
  );
}
