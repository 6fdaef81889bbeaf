// Failures travel to the client as {"error": {"status", "message"}}; the client library turns the
// status into its error code, and falls back to the HTTP status when the body cannot be read, so
// both must agree.
const HTTP_STATUS = {
  INVALID_ARGUMENT: 400,
  FAILED_PRECONDITION: 400,
  UNAUTHENTICATED: 401,
  PERMISSION_DENIED: 403,
  NOT_FOUND: 404,
  ALREADY_EXISTS: 409,
  INTERNAL: 500,
};

export class CallableError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }

  get httpStatus() {
    return HTTP_STATUS[this.status];
  }

  toJSON() {
    return { error: { status: this.status, message: this.message } };
  }
}

export const invalidArgument = (message) => new CallableError('INVALID_ARGUMENT', message);
export const failedPrecondition = (message) => new CallableError('FAILED_PRECONDITION', message);
export const unauthenticated = (message) => new CallableError('UNAUTHENTICATED', message);
export const permissionDenied = (message) => new CallableError('PERMISSION_DENIED', message);
export const notFound = (message) => new CallableError('NOT_FOUND', message);
export const alreadyExists = (message) => new CallableError('ALREADY_EXISTS', message);
export const internal = () => new CallableError('INTERNAL', 'internal error');
