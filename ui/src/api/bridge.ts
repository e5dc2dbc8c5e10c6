import type { PasteloBridge } from './types';

/** The only place that reads the shell's bridge; absent in a plain browser. */
export function getBridge(): PasteloBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.pasteloBridge;
}

export class BridgeUnavailableError extends Error {
  constructor() {
    super('The native bridge is not available');
    this.name = 'BridgeUnavailableError';
  }
}
