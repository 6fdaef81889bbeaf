import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import App from './App';
import { installCloudBackend } from './cloud/backend';
import { deferredCloudBackend } from './cloud/deferred';
import { cloudSettings } from './cloud/settings';
import './index.css';
import { LOGO_URL } from './logo';

installCloudBackend(
  deferredCloudBackend(async () => (await import('./cloud/firebase')).createFirebaseBackend(cloudSettings)),
);

// The start-up screen shows the logo. Rendered before the picture has arrived and been decoded, the
// screen's first frames lack it and it pops in later; so the first render waits for it (a missing
// picture does not stop the page).
const logo = new Image();
logo.src = LOGO_URL;
void logo
  .decode()
  .catch(() => {})
  .then(() =>
    createRoot(document.getElementById('root')!).render(
      <StrictMode>
        <App />
      </StrictMode>,
    ),
  );
