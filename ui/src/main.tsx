import { createRoot } from 'react-dom/client';
import { App } from './App';
import { initTranslations } from './i18n';
import './styles/theme.css';

async function boot() {
  await initTranslations();
  const root = document.getElementById('root');
  if (root) createRoot(root).render(<App />);
}

void boot();
