import { useCallback, useRef, useState } from 'react';

export type NoticeType = 'success' | 'error' | 'warning' | 'info';
export type Notify = (message: string, type: NoticeType) => void;

export interface Notice {
  /** A new notice gets a new id, so its time starts afresh. */
  id: number;
  message: string;
  type: NoticeType;
}

/** One notice at a time: a new one replaces the one shown. */
export function useNotice() {
  const [notice, setNotice] = useState<Notice>();
  const nextId = useRef(0);

  const notify = useCallback<Notify>((message, type) => {
    nextId.current += 1;
    setNotice({ id: nextId.current, message, type });
  }, []);

  /** Clears the given notice unless a newer one has replaced it meanwhile. */
  const dismiss = useCallback((id: number) => {
    setNotice((current) => (current?.id === id ? undefined : current));
  }, []);

  return { notice, notify, dismiss };
}
