import { createContext, useContext, useState, type ReactNode } from 'react';
import { ShareLinkDialog } from './ShareLinkDialog';

const ShowShareLinkContext = createContext<((sendingId: string) => void) | undefined>(undefined);

/**
 * Shows the share dialog for the own-entry panels inside it. The host takes a panel away while
 * it reloads the panel's list, so the dialog lives here, beside the panel and not in it: it stays
 * open through the reload, whether the panel comes back or not, until the user dismisses it.
 */
export function ShareLinkDialogHost({ children }: { children: ReactNode }) {
  const [sendingId, setSendingId] = useState<string | null>(null);
  return (
    <ShowShareLinkContext value={setSendingId}>
      {children}
      <ShareLinkDialog sendingId={sendingId} onClose={() => setSendingId(null)} />
    </ShowShareLinkContext>
  );
}

/** Opens the share dialog of the nearest `ShareLinkDialogHost` with the link of `sendingId`. */
export function useShowShareLink(): (sendingId: string) => void {
  const show = useContext(ShowShareLinkContext);
  if (!show) throw new Error('useShowShareLink outside a ShareLinkDialogHost');
  return show;
}
