import type zhCN from './zh-CN';

type Widen<T> = { [K in keyof T]: T[K] extends string ? string : Widen<T[K]> };

/** Shape of a message table; the Chinese table is the reference. */
export type Messages = Widen<typeof zhCN>;
