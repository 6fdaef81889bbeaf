import { useNavigate } from 'react-router';
import { PagePath } from '../routes/paths';
import { useLinkListener } from '../routes/useLinkListener';
import { fileUrlPath } from './fileUrlPath';

/** Opens the unlock page with a locked file that a second start of the program passed as a `file:` URL. */
export function FileOpenHandler() {
  const navigate = useNavigate();
  useLinkListener((link) => {
    const filePath = fileUrlPath(link);
    if (filePath !== null) void navigate(PagePath.decrypt, { state: { filePath } });
  });
  return null;
}
