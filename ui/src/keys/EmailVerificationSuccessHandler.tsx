import { useNavigate } from 'react-router';
import { PagePath } from '../routes/paths';
import { RoutePath, matchRouteLink } from '../routes/routeLink';
import { SIGN_IN_FIRST } from '../routes/texts';
import { useLinkListener } from '../routes/useLinkListener';
import { useMessage } from '../messages/MessageProvider';
import { Severity } from '../messages/types';
import { getOwnerName } from '../user/storage';
import { useUser } from '../user/UserProvider';
import { useCreateKey } from './createKey';

const LOADING_KEY = 'handleEmailVerificationSuccess';

/** Creates the key without a click when the e-mail-verification link reaches the program. */
export function EmailVerificationSuccessHandler() {
  const { user, reloadUser } = useUser();
  const message = useMessage();
  const navigate = useNavigate();
  const createKey = useCreateKey();

  useLinkListener(async (link) => {
    if (!matchRouteLink(link, RoutePath.emailVerificationSuccess)) return;
    if (!user) {
      message?.setMessage({ severity: Severity.Error, title: SIGN_IN_FIRST });
      return;
    }
    message?.setLoading({ key: LOADING_KEY, title: '読み込み中' });
    try {
      await reloadUser();
    } catch {
      // Nothing is created and nothing is said; the loading entry stays as the only trace.
      return;
    }
    await createKey(getOwnerName());
    message?.clearMessage(LOADING_KEY);
    void navigate(PagePath.encrypt);
  });
  return null;
}
