import { createContext } from 'react';
import type { MessageStore } from './types';

export const MessageContext = createContext<MessageStore | undefined>(undefined);
