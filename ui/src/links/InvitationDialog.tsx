import Button from '@mui/material/Button';
import Dialog from '@mui/material/Dialog';
import FormControlLabel from '@mui/material/FormControlLabel';
import Radio from '@mui/material/Radio';
import RadioGroup from '@mui/material/RadioGroup';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import type { OriginalKeyAddress } from '../cloud/callables';
import type { KeyMap } from '../commands/commands';
import type { Resource } from '../user/resource';

/** The user's own entries by entry id, in the order the service gave them. */
export type OwnEntries = Record<string, OriginalKeyAddress>;

function EntryLabel({ entry, usable }: { entry: OriginalKeyAddress; usable: boolean }) {
  return (
    <Stack sx={{ py: 1 }}>
      <Typography sx={{ fontWeight: 'bold' }}>{entry.label}</Typography>
      <Typography variant="body2" color="textSecondary">
        {entry.email}
      </Typography>
      {!usable && (
        <Typography variant="body2" color="error">
          この端末での解錠には使用できません
        </Typography>
      )}
    </Stack>
  );
}

function EntryChoice(props: {
  entries: OriginalKeyAddress[];
  keyMap: Resource<KeyMap>;
  selection: string | null;
  onSelect: (id: string) => void;
  onClose: () => void;
  onAccept: (id: string) => void;
}) {
  // A key map that failed to load holds no key.
  const onThisDevice = (keyId: string) => props.keyMap.state === 'ready' && props.keyMap.value.has(keyId);
  const { selection } = props;
  return (
    <>
      <Typography>共有する受取人情報を選択してください。</Typography>
      <RadioGroup name="originalKad" value={selection ?? ''} onChange={(event) => props.onSelect(event.target.value)}>
        {props.entries.map((entry) => (
          <FormControlLabel
            key={entry.id}
            value={entry.id}
            control={<Radio />}
            label={<EntryLabel entry={entry} usable={onThisDevice(entry.keyId)} />}
          />
        ))}
      </RadioGroup>
      <Stack direction="row" spacing={1} sx={{ justifyContent: 'flex-end' }}>
        <Button variant="outlined" onClick={props.onClose}>
          閉じる
        </Button>
        <Button
          variant="contained"
          disabled={selection === null}
          onClick={() => selection !== null && props.onAccept(selection)}
        >
          招待を受け取る
        </Button>
      </Stack>
    </>
  );
}

/** Shows the user's own entries for answering an invitation. */
export function InvitationDialog(props: {
  open: boolean;
  onClose: () => void;
  ownEntries: Resource<OwnEntries>;
  keyMap: Resource<KeyMap>;
  selection: string | null;
  onSelect: (id: string) => void;
  onAccept: (id: string) => void;
}) {
  const { ownEntries, keyMap } = props;
  const loading = ownEntries.state === 'loading' || keyMap.state === 'loading';
  const entries = ownEntries.state === 'ready' ? Object.values(ownEntries.value) : [];
  return (
    <Dialog open={props.open} onClose={props.onClose}>
      <Stack spacing={2} sx={{ p: 3 }}>
        <Typography variant="h6" component="h2" sx={{ fontWeight: 'bold' }}>
          招待を受け取りました
        </Typography>
        {loading ? (
          <Typography>読み込み中...</Typography>
        ) : entries.length > 0 ? (
          <EntryChoice {...props} entries={entries} />
        ) : (
          <>
            <Typography>インターネット接続がオフラインになっているか、初期設定が完了していません。</Typography>
            <Stack direction="row" sx={{ justifyContent: 'flex-end' }}>
              <Button variant="outlined" onClick={props.onClose}>
                閉じる
              </Button>
            </Stack>
          </>
        )}
      </Stack>
    </Dialog>
  );
}
