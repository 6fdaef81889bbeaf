import js from '@eslint/js';
import { createNodeResolver, importX } from 'eslint-plugin-import-x';
import globals from 'globals';
import { readdirSync } from 'node:fs';
import reactHooks from 'eslint-plugin-react-hooks';
import tseslint from 'typescript-eslint';

// The page's folders (ui/README.md). Shared folders serve every feature and import only each
// other; a feature imports shared folders, never another feature; the frame puts the features
// together.
const features = ['account', 'keys', 'links', 'lock', 'unlock', 'update'];
const shared = [
  'shell',
  'cloud',
  'commands',
  'user',
  'messages',
  'dialogs',
  'components',
  'routes',
  'directory',
  'files',
];
const seams = ['shell', 'cloud'];
const unruled = ['frame', 'test'];

// A new folder would escape every zone; the lint stops until it is named above.
const unnamed = readdirSync(new URL('./src', import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory() && ![...features, ...shared, ...unruled].includes(entry.name))
  .map((entry) => `src/${entry.name}`);
if (unnamed.length > 0) {
  throw new Error(`eslint.config.js: name ${unnamed.join(', ')} as a feature or a shared folder`);
}
const src = (folder) => `./src/${folder}`;
const frame = [src('frame'), './src/App.tsx', './src/main.tsx'];

const zones = [
  ...features.map((feature) => ({
    target: src(feature),
    from: [...features.filter((other) => other !== feature).map(src), ...frame],
    message: 'A feature imports shared folders, never another feature or the frame.',
  })),
  {
    target: shared.map(src),
    from: [...features.map(src), ...frame],
    message: 'Shared folders import only shared folders.',
  },
  ...seams.map((seam) => ({
    target: src(seam),
    from: './src',
    except: [`./${seam}`],
    message: 'The seams to the program and the cloud know nothing of the page.',
  })),
];

export default tseslint.config(
  { ignores: ['dist', 'node_modules', 'cloud-settings'] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    rules: {
      // Case labels that share one body, each with its own comment, are no fall-through.
      'no-fallthrough': ['error', { allowEmptyCase: true }],
      // A rest pattern is how a field is left out of a copy.
      '@typescript-eslint/no-unused-vars': ['error', { ignoreRestSiblings: true }],
    },
  },
  {
    // The build's and the tools' own scripts run in Node.
    files: ['*.{js,ts}', 'scripts/**/*.mjs'],
    languageOptions: { globals: globals.node },
  },
  {
    files: ['src/**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks, 'import-x': importX },
    settings: {
      // Without the extensions and the parser the cycle rule skips every TypeScript module silently.
      'import-x/extensions': ['.ts', '.tsx', '.js'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.tsx'] },
      'import-x/resolver-next': [createNodeResolver({ extensions: ['.ts', '.tsx', '.js', '.json'] })],
    },
    rules: {
      'react-hooks/rules-of-hooks': 'error',
      'react-hooks/exhaustive-deps': 'error',
      'import-x/no-cycle': 'error',
      'import-x/no-restricted-paths': ['error', { zones }],
    },
  },
);
