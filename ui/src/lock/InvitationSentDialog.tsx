import ContentCopyIcon from '@mui/icons-material/ContentCopy';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogActions from '@mui/material/DialogActions';
import DialogContent from '@mui/material/DialogContent';
import { useCopyToClipboard } from '../directory/useCopyToClipboard';

interface Props {
  /** The invitation URL; the dialog is shown while it is not empty. */
  url: string;
  /** "閉じる": forget the URL and close the whole form. */
  onCloseForm: () => void;
  /** A click beside the dialog or Escape: forget the URL, the form stays. */
  onDismiss: () => void;
}

export function InvitationSentDialog({ url, onCloseForm, onDismiss }: Props) {
  const copy = useCopyToClipboard();
  return (
    <Dialog open={url !== ''} onClose={onDismiss} aria-labelledby="invitation-sent-title">
      <DialogContent className="flex flex-col gap-2">
        <p id="invitation-sent-title" className="text-xl font-semibold">
          招待メールが送信されました
        </p>
        <p>招待リンクを直接共有することもできます</p>
        <p className="text-sm break-all text-gray-500">{url}</p>
      </DialogContent>
      <DialogActions>
        <Button onClick={onCloseForm}>閉じる</Button>
        <Button variant="contained" startIcon={<ContentCopyIcon />} onClick={() => copy(url)}>
          コピー
        </Button>
      </DialogActions>
    </Dialog>
  );
}
