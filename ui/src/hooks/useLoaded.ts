import { useEffect, useState } from 'react';
import type { LazyModule } from '../lazy/lazyModule';

/** Whether a lazily loaded module has arrived; turns true once it has. */
export function useLoaded(module: LazyModule<unknown>): boolean {
  const [loaded, setLoaded] = useState(module.isLoaded);
  useEffect(() => (loaded ? undefined : module.onLoad(() => setLoaded(true))), [module, loaded]);
  return loaded;
}
