import TextField from '@mui/material/TextField';
import { isValidEmail, isValidPassword } from '../validation';

export const INVALID_EMAIL_HINT = '不正なメールアドレスです';
export const INVALID_PASSWORD_HINT = 'パスワードは8文字以上で入力してください';

/** A field is marked only while it holds something that does not pass its check. */
export const emailError = (text: string) => text !== '' && !isValidEmail(text);
export const passwordError = (text: string) => text !== '' && !isValidPassword(text);

interface FieldProps {
  value: string;
  onChange: (text: string) => void;
  label: string;
}

const noAutoCorrection = { autoCapitalize: 'off', autoCorrect: 'off' };

export function EmailField({ value, onChange, label }: FieldProps) {
  const error = emailError(value);
  return (
    <TextField
      variant="outlined"
      fullWidth
      label={label}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      error={error}
      helperText={error ? INVALID_EMAIL_HINT : undefined}
      slotProps={{ htmlInput: noAutoCorrection }}
    />
  );
}

export function PasswordField({ value, onChange, label }: FieldProps) {
  const error = passwordError(value);
  return (
    <TextField
      variant="outlined"
      fullWidth
      type="password"
      label={label}
      value={value}
      onChange={(event) => onChange(event.target.value)}
      error={error}
      helperText={error ? INVALID_PASSWORD_HINT : undefined}
    />
  );
}
