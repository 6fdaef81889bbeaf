import ContentCopyIcon from '@mui/icons-material/ContentCopy';
import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import DialogContent from '@mui/material/DialogContent';
import DialogTitle from '@mui/material/DialogTitle';
import { cloudSettings } from '../cloud/settings';
import { useCopyToClipboard } from './useCopyToClipboard';

/** The web address that hands an entry's share link to whoever opens it. */
export function shareLinkOf(sendingId: string): string {
  return `${cloudSettings.siteUrl}/keyaddress?id=${sendingId}`;
}

/** Shows the share link of `sendingId` while it is not null; dismissing it calls `onClose`. */
export function ShareLinkDialog({ sendingId, onClose }: { sendingId: string | null; onClose: () => void }) {
  const copy = useCopyToClipboard();
  const link = sendingId === null ? '' : shareLinkOf(sendingId);
  return (
    <Dialog open={sendingId !== null} onClose={onClose}>
      <DialogTitle>受取人情報の共有</DialogTitle>
      <DialogContent>
        <div className="flex flex-col items-start gap-2 border-[0.5px] border-solid border-gray-400 p-3">
          <p>
            下記のリンクで自分の受取人情報を共有できます。ヴェルクイストを使ってる相手に、自分の受取人情報を追加してもらうことができます。（再生成の操作を行わない限り、このリンクは毎回同じです。）
          </p>
          <p className="text-sm break-all text-gray-500">{link}</p>
          <Button variant="contained" startIcon={<ContentCopyIcon />} onClick={() => copy(link)}>
            コピー
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
