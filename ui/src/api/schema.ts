// One description per JSON record gives both its TypeScript type (Infer) and two readers:
// `validate` (strict, for the shared contract samples) and `pick` (lenient, for what the
// page receives at run time, so a wrong-typed field is dropped rather than shown).

type Scalar = 'string' | 'boolean' | 'integer' | 'strings';
export type FieldKind = Scalar | RecordSchema;
export interface FieldRule<K extends FieldKind = FieldKind, R extends boolean = boolean> {
  readonly kind: K;
  readonly required: R;
}
export type RecordSchema = { readonly [key: string]: FieldRule };

export const req = <K extends FieldKind>(kind: K): FieldRule<K, true> => ({ kind, required: true });
export const opt = <K extends FieldKind>(kind: K): FieldRule<K, false> => ({ kind, required: false });

type KindType<K> = K extends 'string'
  ? string
  : K extends 'boolean'
    ? boolean
    : K extends 'integer'
      ? number
      : K extends 'strings'
        ? string[]
        : K extends RecordSchema
          ? Infer<K>
          : never;

type Simplify<T> = { [P in keyof T]: T[P] } & {};

export type Infer<S extends RecordSchema> = Simplify<
  { -readonly [P in keyof S as S[P]['required'] extends true ? P : never]: KindType<S[P]['kind']> } & {
    -readonly [P in keyof S as S[P]['required'] extends true ? never : P]?: KindType<S[P]['kind']>;
  }
>;

/** A request as the page sends it: an optional field may also be null, which reads as absent. */
export type Sendable<S extends RecordSchema> = Simplify<
  { -readonly [P in keyof S as S[P]['required'] extends true ? P : never]: KindType<S[P]['kind']> } & {
    -readonly [P in keyof S as S[P]['required'] extends true ? never : P]?: KindType<S[P]['kind']> | null;
  }
>;

/** What the page may rely on after `pick`: every field optional, each present one well typed. */
export type Lenient<S extends RecordSchema> = Simplify<{
  -readonly [P in keyof S]?: S[P]['kind'] extends RecordSchema ? Lenient<S[P]['kind']> : KindType<S[P]['kind']>;
}>;

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function scalarMatches(kind: Scalar, value: unknown): boolean {
  switch (kind) {
    case 'string':
      return typeof value === 'string';
    case 'boolean':
      return typeof value === 'boolean';
    case 'integer':
      return typeof value === 'number' && Number.isInteger(value);
    case 'strings':
      return Array.isArray(value) && value.every((item) => typeof item === 'string');
  }
}

/** Strict check: no unknown or missing keys, no nulls, right types, keys in the listed order. */
export function validate(schema: RecordSchema, value: unknown, path = '$'): string[] {
  if (!isRecord(value)) return [`${path}: expected an object`];
  const problems: string[] = [];
  const listed = Object.keys(schema);
  for (const key of Object.keys(value)) {
    if (!(key in schema)) problems.push(`${path}.${key}: unknown key`);
  }
  for (const key of listed) {
    const rule = schema[key]!;
    if (!(key in value)) {
      if (rule.required) problems.push(`${path}.${key}: missing`);
      continue;
    }
    const field = value[key];
    if (typeof rule.kind === 'string') {
      if (!scalarMatches(rule.kind, field)) problems.push(`${path}.${key}: expected ${rule.kind}`);
    } else {
      problems.push(...validate(rule.kind, field, `${path}.${key}`));
    }
  }
  const present = Object.keys(value).filter((key) => key in schema);
  const expectedOrder = listed.filter((key) => key in value);
  if (problems.length === 0 && present.join() !== expectedOrder.join()) {
    problems.push(`${path}: keys out of order (${present.join(', ')})`);
  }
  return problems;
}

/** Lenient read: keeps each listed field whose type is right; a list keeps its strings. */
export function pick<S extends RecordSchema>(schema: S, value: unknown): Lenient<S> {
  const out: Record<string, unknown> = {};
  if (!isRecord(value)) return out as Lenient<S>;
  for (const [key, rule] of Object.entries(schema)) {
    const field = value[key];
    if (typeof rule.kind !== 'string') {
      if (isRecord(field)) out[key] = pick(rule.kind, field);
    } else if (rule.kind === 'strings') {
      if (Array.isArray(field)) out[key] = field.filter((item) => typeof item === 'string');
    } else if (rule.kind === 'integer') {
      // Progress may arrive as a float from a looser sender; any finite number will do.
      if (typeof field === 'number' && Number.isFinite(field)) out[key] = field;
    } else if (scalarMatches(rule.kind, field)) {
      out[key] = field;
    }
  }
  return out as Lenient<S>;
}
