import Button from '@mui/material/Button';

/** In place of a page whose content failed to build; "リトライ" builds it afresh. */
export function PageErrorBox({ text, retry }: { text: string; retry: () => void }) {
  return (
    <div role="alert" className="m-4 flex flex-col items-start gap-2 border-[0.5px] border-gray-400 p-4">
      <p>{text}</p>
      <Button variant="text" onClick={retry}>
        リトライ
      </Button>
    </div>
  );
}
