import { useEffect } from 'react';
import { App } from 'antd';
import { useTranslation } from 'react-i18next';
import { useAiConfigStore } from '../ai/aiConfigStore';
import { applyDirectConfig, readDirectConfig } from './directImport';

let importState: 'idle' | 'imported' | 'announced' = 'idle';

/**
 * Takes a provider address and key from the page address. Runs before the
 * router is created so the router starts from the cleaned address; at most
 * once per page load.
 */
export function takeDirectImport(): boolean {
  if (importState !== 'idle') return false;
  const direct = readDirectConfig(window.location.href);
  if (!direct) return false;
  window.history.replaceState(window.history.state, '', direct.cleanedUrl);
  const store = useAiConfigStore.getState();
  useAiConfigStore.setState({ config: applyDirectConfig(store.config, direct) });
  importState = 'imported';
  return true;
}

/** Start-up work of the shell that needs the providers around it. */
export function ShellEffects() {
  const { message } = App.useApp();
  const { t } = useTranslation();

  useEffect(() => {
    if (importState !== 'imported') return;
    importState = 'announced';
    useAiConfigStore.getState().openConfigDialog(false, 'channels');
    void message.success(t('config.importedDirectConfig'));
  }, [message, t]);

  return null;
}
