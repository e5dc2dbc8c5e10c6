import { createRoot } from 'react-dom/client';
import { App } from './App';
import { initTranslations } from './i18n';
import { trackFocus } from './modal/focus';
import './styles/theme.css';

async function boot() {
  trackFocus();
  await initTranslations();
  const root = document.getElementById('root');
  if (root) createRoot(root).render(<App />);
}

void boot();
