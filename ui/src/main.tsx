import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import App from './App';
import { installCloudBackend } from './cloud/backend';
import { deferredCloudBackend } from './cloud/deferred';
import { cloudSettings } from './cloud/settings';
import './index.css';

installCloudBackend(
  deferredCloudBackend(async () => (await import('./cloud/firebase')).createFirebaseBackend(cloudSettings)),
);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
