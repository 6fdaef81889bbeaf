import Button, { type ButtonProps } from '@mui/material/Button';
import {
  createContext,
  useContext,
  useEffect,
  useLayoutEffect,
  useRef,
  type KeyboardEvent,
  type ReactNode,
} from 'react';

interface MainAction {
  run: () => unknown;
  disabled: boolean;
}

/** What a dialog's main button tells the form around it, and how many of its actions still run. */
class FormState {
  main: MainAction | null = null;
  private running = 0;

  /** Runs `run` at once, counting it as under way until what it returns settles. */
  start(run: () => unknown) {
    this.running++;
    const done = () => void this.running--;
    try {
      Promise.resolve(run()).then(done, done);
    } catch (error) {
      done();
      throw error;
    }
  }

  /** What Enter does: the enabled main button's action, unless one is still under way. */
  submit(): boolean {
    if (!this.main || this.main.disabled) return false;
    if (this.running === 0) this.start(this.main.run);
    return true;
  }
}

const FormContext = createContext<FormState | null>(null);

const TYPED_INPUTS = new Set(['text', 'email', 'password', 'search', 'tel', 'url', 'number']);

// Enter keeps its own meaning on buttons, links, checkboxes and multi-line fields; while an input
// method composes (Japanese text), Enter confirms the composition and must not submit.
function submitsOnEnter(event: KeyboardEvent): boolean {
  const target = event.target;
  return (
    event.key === 'Enter' &&
    !event.nativeEvent.isComposing &&
    !event.shiftKey &&
    !event.ctrlKey &&
    !event.altKey &&
    !event.metaKey &&
    target instanceof HTMLInputElement &&
    TYPED_INPUTS.has(target.type)
  );
}

const FIRST_FIELD = 'input:not([type=hidden]):not([disabled]), textarea:not([disabled])';

/**
 * The body of a dialog with fields, as a desktop form behaves: its first field has the focus when
 * it opens and whenever `step` changes, and Enter in a field presses the enabled `MainButton`,
 * never while that button's action still runs. Adds no box of its own to the dialog's layout.
 */
export function DialogForm({ step, children }: { step?: string; children: ReactNode }) {
  const state = useRef(new FormState()).current;
  const body = useRef<HTMLDivElement>(null);

  useEffect(() => {
    body.current?.querySelector<HTMLElement>(FIRST_FIELD)?.focus();
  }, [step]);

  function handleKeyDown(event: KeyboardEvent) {
    if (submitsOnEnter(event) && state.submit()) event.preventDefault();
  }

  return (
    <FormContext.Provider value={state}>
      <div ref={body} onKeyDown={handleKeyDown} style={{ display: 'contents' }}>
        {children}
      </div>
    </FormContext.Provider>
  );
}

/** The button that Enter presses in the `DialogForm` around it; a second click still runs it again. */
export function MainButton({
  onClick,
  disabled = false,
  ...props
}: Omit<ButtonProps, 'onClick'> & { onClick: () => unknown }) {
  const form = useContext(FormContext);
  useLayoutEffect(() => {
    if (!form) return;
    form.main = { run: onClick, disabled };
    return () => {
      form.main = null;
    };
  });
  return <Button {...props} disabled={disabled} onClick={() => (form ? form.start(onClick) : onClick())} />;
}
