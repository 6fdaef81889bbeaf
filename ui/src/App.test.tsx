import { render, screen } from '@testing-library/react';
import { expect, it } from 'vitest';
import App from './App';

it('shows the logo from the root of the page files', () => {
  render(<App />);
  expect(screen.getByRole('img', { name: 'logo' }).getAttribute('src')).toBe('/velquist_logoTex_jpt-ligh_0.5k.png');
  expect(screen.getByRole('heading', { name: 'Velquist' })).toBeTruthy();
});
