import tailwindcss from '@tailwindcss/vite';
import react from '@vitejs/plugin-react';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The cloud settings are chosen at build time: the local stand-in unless a settings file is named.
const cloudSettings = process.env.VQ_CLOUD_SETTINGS
  ? resolve(process.env.VQ_CLOUD_SETTINGS)
  : fileURLToPath(new URL('./cloud-settings/local.json', import.meta.url));

const TEST_TIMEOUT = 20_000;

export default defineConfig({
  base: '/',
  plugins: [react(), tailwindcss()],
  resolve: {
    alias: { '@cloud-settings': cloudSettings },
  },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    // The whole page ships as one module inside the program file; its size is expected.
    chunkSizeWarningLimit: 2048,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    // Whole-page tests take seconds each on a busy machine. This is the only deadline of a test: its
    // waits are given the same one (src/test/setup.ts), so they end when the state arrives.
    testTimeout: TEST_TIMEOUT,
    provide: { testTimeout: TEST_TIMEOUT },
  },
});
