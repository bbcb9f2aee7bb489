import { t } from '../i18n';
import { modelsOfCapability } from './models';
import type { AiConfig, Capability } from './types';

/** The current value (only without a capability filter) and the matching models, no repeats or blanks. */
export function pickerOptions(config: AiConfig, value: string, capability?: Capability): string[] {
  const refs = [...(capability ? [] : [value]), ...modelsOfCapability(config, capability)];
  const seen = new Set<string>();
  return refs.filter((ref) => {
    const v = (ref ?? '').trim();
    if (!v || seen.has(v)) return false;
    seen.add(v);
    return true;
  });
}

/** The one disabled line shown when a picker has no options. */
export function emptyPickerMessage(config: AiConfig, capability?: Capability): string {
  const anyModel = config.channels.some((c) => c.models.length > 0);
  const name = capability ? t(`capabilities.${capability}`) : '';
  if (!anyModel) return t('settingsPanels.model.noModels');
  if (capability) return t('settingsPanels.model.assignFirst', { capability: name });
  return t('settingsPanels.model.noMatch', { capability: name });
}
