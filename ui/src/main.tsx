import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import App from './App';
import { installCloudBackend } from './cloud/backend';
import { createFirebaseBackend } from './cloud/firebase';
import { cloudSettings } from './cloud/settings';
import './index.css';

installCloudBackend(createFirebaseBackend(cloudSettings));

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
