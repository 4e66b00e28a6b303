// The library server's JSON API. Requests go to the pane's own origin, so the
// server sees either no Origin or its own.

export class ApiError extends Error {
  constructor(message, status = 0) {
    super(message);
    this.name = 'ApiError';
    this.status = status;
  }
}

async function call(path, body, arrivedMark) {
  const init = { cache: 'no-store' };
  if (body !== undefined) {
    init.method = 'POST';
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(body);
  }
  let res;
  let text;
  try {
    res = await fetch(path, init);
    text = await res.text();
    if (arrivedMark) performance.mark(arrivedMark);
  } catch (err) {
    throw new ApiError(`The icon library server is not reachable (${err.message}).`);
  }
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    data = undefined;
  }
  if (!res.ok) {
    // The server's own words when it sent them, else the HTTP status.
    const msg = data && typeof data.error === 'string' ? data.error
      : `${res.status} ${res.statusText}`.trim();
    throw new ApiError(msg, res.status);
  }
  if (data === undefined) throw new ApiError('The server sent a reply that is not JSON.', res.status);
  return data;
}

export async function listLibrary() {
  const data = await call('/api/library', undefined, 'brixom:listing-arrived');
  if (!Array.isArray(data)) throw new ApiError('The server sent a library that is not a list.');
  // Null elements stand for empty records; keep only objects.
  return data.filter((r) => r && typeof r === 'object' && !Array.isArray(r));
}

export const addIcon = (payload) => call('/api/add', payload);
export const removeIcon = (id) => call('/api/remove', { id });
export const restoreHidden = () => call('/api/restore', {});
