import { useEffect, useId, useMemo, useState } from 'react';
import * as Select from '@radix-ui/react-select';
import { Box, Check, ChevronDown } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { cn } from '../cn';
import { brandIconUrl, brandMarkFor } from './brands';
import { useAiConfig } from './aiConfigStore';
import { bareModelName, modelDisplayName } from './models';
import { emptyPickerMessage, pickerOptions } from './pickerOptions';
import type { Capability } from './types';

export const MODEL_PICKER_OPEN_EVENT = 'model-picker-open';

export function BrandIcon({ modelName, size = 16 }: { modelName: string; size?: number }) {
  const mark = brandMarkFor(modelName);
  if (!mark) return <Box size={size} aria-hidden className="shrink-0 opacity-70" />;
  return <img src={brandIconUrl(mark)} alt="" width={size} height={size} className="shrink-0 dark:invert" />;
}

interface ModelPickerProps {
  value: string;
  onChange: (ref: string) => void;
  capability?: Capability;
  /** Called when the picker is opened with nothing to choose from. */
  onMissingConfig?: () => void;
  className?: string;
  disabled?: boolean;
}

export function ModelPicker({ value, onChange, capability, onMissingConfig, className, disabled }: ModelPickerProps) {
  const { t } = useTranslation();
  const config = useAiConfig();
  const pickerId = useId();
  const [open, setOpen] = useState(false);
  const options = useMemo(() => pickerOptions(config, value, capability), [config, value, capability]);

  // Only one picker is open at a time across the page.
  useEffect(() => {
    const onOtherOpen = (event: Event) => {
      if ((event as CustomEvent<string>).detail !== pickerId) setOpen(false);
    };
    window.addEventListener(MODEL_PICKER_OPEN_EVENT, onOtherOpen);
    return () => window.removeEventListener(MODEL_PICKER_OPEN_EVENT, onOtherOpen);
  }, [pickerId]);

  const onOpenChange = (next: boolean) => {
    setOpen(next);
    if (!next) return;
    window.dispatchEvent(new CustomEvent(MODEL_PICKER_OPEN_EVENT, { detail: pickerId }));
    if (options.length === 0) onMissingConfig?.();
  };

  const current = value && options.includes(value) ? value : undefined;

  return (
    <Select.Root value={current} onValueChange={onChange} open={open} onOpenChange={onOpenChange} disabled={disabled}>
      <Select.Trigger
        className={cn(
          'inline-flex h-8 min-w-40 items-center justify-between gap-2 rounded-md border border-border bg-background px-2 text-sm text-foreground',
          'outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:opacity-50',
          className,
        )}
        data-model-picker={pickerId}
      >
        {current ? (
          <span className="flex min-w-0 items-center gap-2">
            <BrandIcon modelName={bareModelName(current)} />
            <span className="truncate">{modelDisplayName(config, current)}</span>
          </span>
        ) : (
          <Select.Value placeholder={t('settingsPanels.model.select')} />
        )}
        <Select.Icon>
          <ChevronDown size={14} className="opacity-60" />
        </Select.Icon>
      </Select.Trigger>
      <Select.Portal>
        <Select.Content
          position="popper"
          sideOffset={4}
          className="z-[1100] max-h-80 min-w-[var(--radix-select-trigger-width)] overflow-hidden rounded-md border border-border bg-popover text-popover-foreground shadow-lg"
        >
          <Select.Viewport className="p-1">
            {options.length === 0 ? (
              <div className="px-2 py-1.5 text-sm opacity-60" role="option" aria-disabled="true" aria-selected="false">
                {emptyPickerMessage(config, capability)}
              </div>
            ) : (
              options.map((ref) => (
                <Select.Item
                  key={ref}
                  value={ref}
                  className="relative flex cursor-pointer select-none items-center gap-2 rounded px-2 py-1.5 pr-7 text-sm outline-none data-[highlighted]:bg-accent"
                >
                  <BrandIcon modelName={bareModelName(ref)} />
                  <Select.ItemText>{modelDisplayName(config, ref)}</Select.ItemText>
                  <Select.ItemIndicator className="absolute right-2">
                    <Check size={14} />
                  </Select.ItemIndicator>
                </Select.Item>
              ))
            )}
          </Select.Viewport>
        </Select.Content>
      </Select.Portal>
    </Select.Root>
  );
}
