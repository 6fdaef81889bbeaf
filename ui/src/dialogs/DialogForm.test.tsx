import Dialog from '@mui/material/Dialog';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { DialogForm, MainButton } from './DialogForm';

/** A dialog with a text field, a multi-line field, a checkbox and an extra button, in two steps. */
function Harness({ action, disabled = false }: { action: () => unknown; disabled?: boolean }) {
  const [step, setStep] = useState('first');
  return (
    <Dialog open>
      <DialogForm step={step}>
        <input aria-label={`${step} field`} />
        <textarea aria-label="note" />
        <input type="checkbox" aria-label="check" />
        <button onClick={() => setStep('second')}>next step</button>
        <MainButton disabled={disabled} onClick={action}>
          main
        </MainButton>
      </DialogForm>
    </Dialog>
  );
}

const enter = (element: Element, init: KeyboardEventInit = {}) => fireEvent.keyDown(element, { key: 'Enter', ...init });

describe('DialogForm', () => {
  it('focuses the first field when it opens and when its step changes', () => {
    render(<Harness action={() => {}} />);
    expect(document.activeElement).toBe(screen.getByLabelText('first field'));
    fireEvent.click(screen.getByRole('button', { name: 'next step' }));
    expect(document.activeElement).toBe(screen.getByLabelText('second field'));
  });

  it('presses the enabled main button on Enter in a field', () => {
    const action = vi.fn();
    render(<Harness action={action} />);
    enter(screen.getByLabelText('first field'));
    expect(action).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['the main button is disabled', { disabled: true }, 'first field', {}],
    ['in a multi-line field', {}, 'note', {}],
    ['on a checkbox', {}, 'check', {}],
    ['while an input method composes', {}, 'first field', { isComposing: true }],
    ['with Shift held', {}, 'first field', { shiftKey: true }],
  ])('leaves Enter alone when %s', (_case, props, label, init) => {
    const action = vi.fn();
    render(<Harness action={action} {...props} />);
    enter(screen.getByLabelText(label), init);
    expect(action).not.toHaveBeenCalled();
  });

  it('does not start the action again while it runs, from Enter or after a click', async () => {
    let finish = () => {};
    const action = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<Harness action={action} />);
    const field = screen.getByLabelText('first field');
    enter(field);
    enter(field);
    expect(action).toHaveBeenCalledTimes(1);
    await act(async () => finish());
    fireEvent.click(screen.getByRole('button', { name: 'main' }));
    enter(field);
    expect(action).toHaveBeenCalledTimes(2);
    await act(async () => finish());
    enter(field);
    expect(action).toHaveBeenCalledTimes(3);
  });

  it('lets a click run the action again while it runs', () => {
    const action = vi.fn(() => new Promise<void>(() => {}));
    render(<Harness action={action} />);
    fireEvent.click(screen.getByRole('button', { name: 'main' }));
    fireEvent.click(screen.getByRole('button', { name: 'main' }));
    expect(action).toHaveBeenCalledTimes(2);
  });
});
