import Alert from '@mui/material/Alert';
import Card from '@mui/material/Card';
import CircularProgress from '@mui/material/CircularProgress';
import CssBaseline from '@mui/material/CssBaseline';
import Slide from '@mui/material/Slide';
import Stack from '@mui/material/Stack';
import Typography from '@mui/material/Typography';
import { useMessage } from './MessageProvider';
import { MessageType, type Message } from './types';

// Keys may repeat (two entries of one operation), so each entry object gets its own React key.
const entryIds = new WeakMap<Message, number>();
let nextEntryId = 0;
function entryId(message: Message): number {
  let id = entryIds.get(message);
  if (id === undefined) entryIds.set(message, (id = nextEntryId++));
  return id;
}

function MessageEntry({ message, onClose }: { message: Message; onClose: () => void }) {
  if (message.type === MessageType.Loading)
    return (
      <Card>
        <Stack direction="row" spacing={2} sx={{ p: 2, alignItems: 'center', justifyContent: 'space-between' }}>
          <Typography variant="body1">{message.title}</Typography>
          <CircularProgress color="primary" size={24} />
        </Stack>
      </Card>
    );
  return (
    <Card>
      <Alert severity={message.severity} onClose={onClose}>
        <div>{message.title}</div>
        {message.subTitle !== undefined && <div>{message.subTitle}</div>}
      </Alert>
    </Card>
  );
}

/** The shown messages, newest at the bottom, in the window's bottom right corner. */
export function MessageStack() {
  const store = useMessage();
  if (!store || store.messages.length === 0) return null;
  return (
    // The stack lies over the page's buttons: only the cards themselves take clicks, not the gaps between them.
    <Stack
      spacing={2}
      sx={{
        position: 'fixed',
        bottom: 20,
        right: 20,
        zIndex: 9999,
        pointerEvents: 'none',
        '& > *': { pointerEvents: 'auto' },
      }}
      data-testid="message-stack"
    >
      <CssBaseline />
      {store.messages.map((message) => (
        <Slide key={entryId(message)} direction="left" in appear>
          <div>
            <MessageEntry message={message} onClose={() => store.clearMessage(message.key)} />
          </div>
        </Slide>
      ))}
    </Stack>
  );
}
