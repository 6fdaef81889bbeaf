import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import Typography from '@mui/material/Typography';
import { useState } from 'react';
import { useKeyAddress } from '../directory/useKeyAddress';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { useUser } from '../user/UserProvider';
import { RoutePath, routeLinkId } from '../routes/routeLink';
import { SIGN_IN_FIRST } from '../routes/texts';
import { useLinkListener } from '../routes/useLinkListener';
import { PendingId, usePendingId } from './usePendingId';

const LOADING_KEY = 'activateSendingKeyAddress';

/** Adds the entry behind a share link to the recipient list once the user confirms. */
export function ActivateSendingKeyAddressHandler() {
  const { user } = useUser();
  const { activateSendingKeyAddress } = useKeyAddress();
  const message = useMessage();
  const sessionId = usePendingId(PendingId.session);
  const [open, setOpen] = useState(false);

  useLinkListener((link) => {
    const id = routeLinkId(link, RoutePath.activateSendingKeyAddress);
    if (id === null) return;
    if (!user) {
      message?.setMessage({ severity: Severity.Error, title: SIGN_IN_FIRST });
      return;
    }
    sessionId.set(id);
    setOpen(true);
  });

  function cancel() {
    setOpen(false);
    sessionId.remove();
  }

  async function add() {
    message?.setLoading({ key: LOADING_KEY, title: '追加中...' });
    setOpen(false);
    const id = sessionId.value;
    try {
      if (id === null) return;
      await activateSendingKeyAddress(id);
      sessionId.remove();
      message?.setMessage({ severity: Severity.Success, title: '追加しました。受取人リストを確認してください。' });
    } catch {
      message?.setMessage({ severity: Severity.Error, title: '追加に失敗しました。' });
    } finally {
      message?.clearMessage(LOADING_KEY);
    }
  }

  return (
    <Dialog open={open} onClose={() => setOpen(false)}>
      <DialogTitle>確認</DialogTitle>
      <DialogContent>
        <Typography>受取人リストに追加しますか？</Typography>
        <Typography variant="caption">ID: {sessionId.value}</Typography>
      </DialogContent>
      <DialogActions>
        <Button onClick={cancel}>キャンセル</Button>
        <Button variant="contained" onClick={() => void add()}>
          追加
        </Button>
      </DialogActions>
    </Dialog>
  );
}
